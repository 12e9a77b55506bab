#pragma once
// The debugger-output and console texts of the program go to one sink: silent by
// default, stderr when PERICONF_DEBUG=1, and captured in tests. Nothing secret is
// ever written here.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

void OutputDebugString(std::wstring_view text);
void OutputDebugStringA(std::string_view text);   // UTF-8 / ANSI text
// Texts the program writes to its standard output stream (JSON errors and the like).
void ConsoleOutput(std::string_view text);
// A problem the user has to see whatever PERICONF_DEBUG says (a start-up that
// cannot go on, a hostile file refused): one line on stderr, "periconf: " first.
// The text is one line without its line end; it never holds a secret.
void ReportProblem(std::string_view line);

namespace platform {

// Captures every diagnostic text while alive (one capture at a time). Thread-safe.
class DiagnosticsCapture {
public:
    DiagnosticsCapture();
    ~DiagnosticsCapture();
    std::vector<std::string> Texts() const;    // UTF-8
    bool Contains(std::string_view fragment) const;
    void Clear();
    void Add(std::string text);
private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

} // namespace platform
