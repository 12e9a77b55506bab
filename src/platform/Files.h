#pragma once
// Paths and whole-file I/O. Paths in the program are wide text with '\' or '/'
// separators, relative to the working directory (the program folder); ToFsPath
// turns them into file-system paths. Every descriptor opened here is close-on-exec.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace fs = std::filesystem;

// '\' becomes '/'. With caseInsensitive, each component that does not exist as
// written is looked up in its folder without regard to ASCII case (first match
// in name order); components that match nothing stay as written.
fs::path ToFsPath(std::wstring_view path, bool caseInsensitive = false);
fs::path ResolveCaseInsensitive(const fs::path& path);
std::wstring FromFsPath(const fs::path& path);

// What tells one version of a file from the next without reading it.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
};

// Regular files only: anything else (a folder, a FIFO, a device) fails at once
// instead of blocking. With version, the version of what was read.
bool ReadWholeFile(const fs::path& path, std::string& out, FileVersion* version = nullptr);
// The version of a regular file; nothing for a missing file or another kind.
std::optional<FileVersion> GetFileVersion(const fs::path& path);
// Writes data to a temporary file in the same folder, flushes it, then renames it
// over path, so readers see the old or the new file, never a part.
bool WriteFileAtomic(const fs::path& path, std::string_view data);
struct AtomicWriteOptions {
    // false: an existing path is left alone and the write fails with EEXIST.
    bool replace = true;
    // false: no flush of the file and its folder (the caller syncs once for many files).
    bool sync = true;
    // Permission bits of a new file, less the umask.
    unsigned newFileMode = 0666;
};
bool WriteFileAtomic(const fs::path& path, std::string_view data, const AtomicWriteOptions& options);
// True for the names WriteFileAtomic gives its temporary files
// (".<name>.XXXXXXXX.tmp", eight hexadecimal digits).
bool IsAtomicTempName(std::string_view fileName);
// Removes the temporary files an interrupted WriteFileAtomic left in folder and
// its sub-folders (links are neither followed nor removed). Returns how many.
int RemoveStaleTempFiles(const fs::path& folder);
bool FileExists(const fs::path& path);

// The folder of the executable (from /proc/self/exe) unless the start-up (an
// installed program's per-user folder) or a test set another.
fs::path GetProgramFolder();
void SetProgramFolderOverride(const fs::path& folder);   // empty clears
fs::path GetExecutablePath();
// An XDG base folder: the variable's value when it is an absolute path (relative
// values are ignored, as the base-directory rules say), else $HOME/underHome;
// empty when HOME is no absolute path either.
fs::path XdgBaseFolder(const char* variable, const char* underHome);
bool SetWorkingDirectory(const fs::path& folder);
fs::path GetWorkingDirectory();

// Text files with CR LF line ends: "\n" becomes "\r\n" (an existing "\r\n" stays).
std::string ToCrLf(std::string_view text);

} // namespace platform
