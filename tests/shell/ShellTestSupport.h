#pragma once
#include <utility>
// What the shell's tests share: a program folder copied from app/ with private
// runtime and configuration folders, emulated devices, the virtual clock and a
// capture of the debugger output; and a probe that runs test code inside a
// message loop that a test does not drive itself (the entry's).
#include "emulator/Emulator.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "support/TestHarness.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class KeyboardPage;

namespace shelltest {

namespace fs = std::filesystem;

using testsupport::ScopedEnv;

// Reports every notification that reaches the page in the captured debugger
// output ("page: KeyboardPage::Notify <type> <sender>"); PendingCalls lists them.
void WatchKeyboardPage(KeyboardPage& page);

class ShellEnvironment {
public:
    ShellEnvironment();
    ~ShellEnvironment();

    // The development product line the program folder's catalogue lists: the
    // keyboard line unless a test picks the mouse line before the window opens.
    void UseLine(emulator::ProductLine line);
    emulator::ProductLine Line() const { return line_; }
    // Adds the line's cable device (catalogue record 0) and receiver (record 1),
    // not yet plugged; returns their ids.
    std::pair<int, int> AddDevelopmentDevices();
    // Adds and plugs both: the cable device is the current one.
    void PlugDevelopmentDevices();
    // [section] key=value in the program folder's res/Set.ini.
    void SetIni(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    fs::path AutoStartEntry(const std::string& name) const { return configHome_ / "autostart" / (name + ".desktop"); }
    // The "pending: ..." lines of the debugger output, in order, without the prefix.
    std::vector<std::string> PendingCalls() const;

    testsupport::TempProgramFolder folder;
    emulator::Emulator emu;
    platform::DiagnosticsCapture diagnostics;

private:
    emulator::ProductLine line_ = emulator::ProductLine::Keyboard;
    testsupport::TempDir runtime_;
    testsupport::TempDir configHomeDir_;
    fs::path configHome_;
    ScopedEnv runtimeEnv_;
    ScopedEnv configEnv_;
    ScopedEnv devicesEnv_;
};

// Runs step inside whatever loop the calling thread runs next: step is called
// once per pass through the queue until it answers true.
class LoopProbe : public IMessageHandler {
public:
    explicit LoopProbe(std::function<bool(int pass)> step);
    ~LoopProbe() override;
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int Passes() const { return passes_; }
private:
    std::function<bool(int)> step_;
    HWND hwnd_ = nullptr;
    int passes_ = 0;
    bool done_ = false;
};

} // namespace shelltest
