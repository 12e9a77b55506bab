/*
 * Gives tests scratch folders, a scratch program folder, scoped environment variables and
 * whole-file reads and writes. The program folder override, the working directory and the
 * environment belong to the whole process, so nested objects must end in reverse order of their
 * creation.
 */
#include "support/TestHarness.h"

#include "platform/Files.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("periconf-test-" + std::to_string(rd()));
        std::error_code ec;
        // A name already taken makes this return false, and the next random number is tried.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path SourceDir() { return fs::path(PERICONF_SOURCE_DIR); }
fs::path AppTemplateDir() { return SourceDir() / "app"; }

TempProgramFolder::TempProgramFolder(bool copyApp) {
    if (copyApp && fs::exists(AppTemplateDir())) {
        fs::copy(AppTemplateDir(), dir_.Path(), fs::copy_options::recursive);
    }
    oldCwd_ = fs::current_path();
    platform::SetProgramFolderOverride(dir_.Path());
    fs::current_path(dir_.Path());
}

TempProgramFolder::~TempProgramFolder() {
    std::error_code ec;
    // The working directory is left here, before dir_ is destroyed after this body and removes the
    // folder.
    fs::current_path(oldCwd_, ec);
    platform::SetProgramFolderOverride({});
}

void TempProgramFolder::Write(const fs::path& rel, std::string_view content) const {
    WriteFile(dir_.Path() / rel, content);
}

std::string TempProgramFolder::Read(const fs::path& rel) const { return ReadFile(dir_.Path() / rel); }

void WriteFile(const fs::path& path, std::string_view content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // old_ stays without a value when the variable was unset, so the destructor can tell that from
    // one set to nothing.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value.empty()) ::unsetenv(name);
    else ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

} // namespace testsupport
