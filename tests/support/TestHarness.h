#pragma once
// Shared test harness: temporary folders, a program folder built from app/, the
// virtual clock and a capture of diagnostics.
#include "platform/Clock.h"
#include "platform/Diagnostics.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh, empty folder removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }
    fs::path operator/(const fs::path& rel) const { return path_ / rel; }
private:
    fs::path path_;
};

// A program folder for one test: a copy of the repository's app/ (or an empty
// folder), made the program folder and the working directory for the test's life;
// both are restored afterwards.
class TempProgramFolder {
public:
    explicit TempProgramFolder(bool copyApp = true);
    ~TempProgramFolder();
    const fs::path& Path() const { return dir_.Path(); }
    fs::path operator/(const fs::path& rel) const { return dir_.Path() / rel; }
    // Writes a file (creating folders) relative to the program folder.
    void Write(const fs::path& rel, std::string_view content) const;
    std::string Read(const fs::path& rel) const;
private:
    TempDir dir_;
    fs::path oldCwd_;
};

fs::path SourceDir();       // the repository
fs::path AppTemplateDir();  // the repository's app/

// Sets (an empty value: removes) an environment variable for one test and
// puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    std::string name_;
    std::optional<std::string> old_;
};

void WriteFile(const fs::path& path, std::string_view content);
std::string ReadFile(const fs::path& path);

} // namespace testsupport
