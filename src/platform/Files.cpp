/*
 * Converts between wide program paths and file-system paths, and reads, writes and versions whole
 * files through POSIX calls. A write goes to a hidden temporary file beside the target, which then
 * takes the target's name. The pattern of that temporary name is built in WriteFileAtomic and
 * parsed in IsAtomicTempName, on which RemoveStaleTempFiles relies, so the two must change
 * together. The program folder override is the one piece of shared state and is touched only under
 * its mutex.
 */
#include "platform/Files.h"

#include "platform/Random.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_folderMutex;
fs::path g_programFolderOverride;

// write may take fewer bytes than asked: of 10 bytes it may accept 6, and the loop then goes on
// with the last 4. Zero bytes succeed without a call.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The entry of folder whose name matches name without regard to ASCII case;
// the first in name order when several do.
std::optional<fs::path> FindNoCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return std::nullopt;
    std::wstring want = text::Utf8ToWide(name);
    std::optional<std::string> best;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string candidate = it->path().filename().string();
        // Directory order is unspecified, so the smallest name wins: with "Readme" and "README"
        // present, "README" is chosen because 'E' sorts before 'e'.
        if (text::EqualsNoCase(text::Utf8ToWide(candidate), want) && (!best || candidate < *best)) best = candidate;
    }
    if (!best) return std::nullopt;
    return folder / *best;
}

} // namespace

fs::path ToFsPath(std::wstring_view path, bool caseInsensitive) {
    std::wstring w(path);
    // Must come before the fs::path is built, since on Linux a backslash is an ordinary character
    // of a file name and separates nothing.
    std::replace(w.begin(), w.end(), L'\\', L'/');
    fs::path p(text::WideToUtf8(w));
    return caseInsensitive ? ResolveCaseInsensitive(p) : p;
}

// Rebuilds the path from the left, so each lookup runs in a folder already corrected. With only
// res/font on disk, "Res/Font/a.ttf" grows as "res", "res/font", "res/font/a.ttf", and the last
// step sets lost.
fs::path ResolveCaseInsensitive(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec)) return path;
    fs::path out;
    bool lost = false;   // once a component is missing, nothing below it can exist
    for (const fs::path& part : path) {
        std::string name = part.string();
        if (lost || name.empty() || name == "/" || name == "." || name == "..") {
            out /= part;
            continue;
        }
        fs::path candidate = out / part;
        if (fs::exists(candidate, ec)) {
            out = candidate;
            continue;
        }
        if (auto found = FindNoCase(out, name)) {
            out = *found;
        } else {
            out = candidate;
            lost = true;
        }
    }
    return out;
}

std::wstring FromFsPath(const fs::path& path) { return text::Utf8ToWide(path.string()); }

namespace {

// Device and inode take part so that a file renamed over the path normally counts as a new version
// even when size and time agree.
FileVersion VersionOf(const struct stat& st) {
    return FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                       static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

} // namespace

bool ReadWholeFile(const fs::path& path, std::string& out, FileVersion* version) {
    out.clear();
    // Non-blocking, so that opening a FIFO returns at once; fstat then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The size is only a hint for the allocation. The loop below reads until end of file, so a
    // file that grows meanwhile is still read on.
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    // The version after the read: a change while reading shows as a newer one.
    if (ok && version) {
        ok = ::fstat(fd, &st) == 0;
        *version = VersionOf(st);
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

std::optional<FileVersion> GetFileVersion(const fs::path& path) {
    struct stat st {};
    // stat follows links, as the open in ReadWholeFile does, so both report the version of a
    // link's target.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return VersionOf(st);
}

bool WriteFileAtomic(const fs::path& path, std::string_view data) { return WriteFileAtomic(path, data, {}); }

namespace {

// Moves temp to path unless path exists; the check and the move are one step.
bool RenameNoReplace(const fs::path& temp, const fs::path& path) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors lead to the fallback. Others, EEXIST among them, are final and leave
    // errno for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a hard link fails on an existing name too.
    if (::link(temp.c_str(), path.c_str()) != 0) return false;
    ::unlink(temp.c_str());
    return true;
}

} // namespace

bool WriteFileAtomic(const fs::path& path, std::string_view data, const AtomicWriteOptions& options) {
    if (path.empty() || !path.has_filename()) return false;
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";

    // Keep the permissions of the file being replaced; a new file gets the
    // asked mode less the umask from open(). A link at path is replaced by the
    // rename, never followed, so its target lends nothing either.
    struct stat old {};
    bool hadOld = ::lstat(path.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) return false;
    // Refuses early, before a temporary file is made. RenameNoReplace checks again at the end,
    // because the path may appear in between.
    if (hadOld && !options.replace) {
        errno = EEXIST;
        return false;
    }
    hadOld = hadOld && S_ISREG(old.st_mode);

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[16];
        // Zero padding gives the eight digits IsAtomicTempName expects: "a.txt" with 0x1f becomes
        // ".a.txt.0000001f.tmp". The suffix takes 13 characters and a terminator, which fits the
        // 16 bytes.
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", RandomU32());
        temp = folder / ("." + path.filename().string() + suffix);
        // Exclusive and without following links: a name planted in the folder
        // beforehand is never written through.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.newFileMode & 07777);
        // Only a name collision is worth another random suffix; other errors end the write.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = WriteAll(fd, data.data(), data.size());
    // The umask does not apply to fchmod, so an old mode of 0664 survives a umask of 022.
    if (ok && hadOld) ::fchmod(fd, old.st_mode & 07777);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    ok = ok && (!options.sync || ::fsync(fd) == 0);
    // close stands left of && so that it runs after a failed step too; its own error also fails
    // the write.
    ok = (::close(fd) == 0) && ok;
    ok = ok && (options.replace ? ::rename(temp.c_str(), path.c_str()) == 0 : RenameNoReplace(temp, path));
    if (!ok) {
        // unlink may overwrite errno, which has to tell the caller why the write failed.
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    if (!options.sync) return true;
    // Make the rename itself durable.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool IsAtomicTempName(std::string_view name) {
    constexpr std::string_view kEnd = ".tmp";
    // The shortest match has 15 characters, such as ".a.0123abcd.tmp", where dot below is 15 - 4 -
    // 8 - 1 = 2. The length test comes first because the subtractions would wrap on shorter names.
    constexpr size_t kDigits = 8;
    // "." + at least one character + "." + digits + ".tmp"
    if (name.size() < 1 + 1 + 1 + kDigits + kEnd.size() || name[0] != '.') return false;
    if (name.substr(name.size() - kEnd.size()) != kEnd) return false;
    const size_t dot = name.size() - kEnd.size() - kDigits - 1;
    if (name[dot] != '.') return false;
    for (size_t i = dot + 1; i < dot + 1 + kDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A write still in progress has a temporary file of the same form, so call this when none is
// running in the tree.
int RemoveStaleTempFiles(const fs::path& folder) {
    int removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!IsAtomicTempName(it->path().filename().string())) continue;
        std::error_code typeError;
        // is_regular_file follows links, hence the separate test for a link.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

fs::path GetExecutablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path XdgBaseFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return fs::path(value);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / underHome;
    return {};
}

fs::path GetProgramFolder() {
    {
        // The lock covers the copy of the override and is released before the executable's path is
        // looked up.
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_programFolderOverride.empty()) return g_programFolderOverride;
    }
    return GetExecutablePath().parent_path();
}

void SetProgramFolderOverride(const fs::path& folder) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_programFolderOverride = folder;
}

bool SetWorkingDirectory(const fs::path& folder) {
    // The working directory belongs to the whole process, so a change affects relative paths in
    // every thread.
    std::error_code ec;
    fs::current_path(folder, ec);
    return !ec;
}

fs::path GetWorkingDirectory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path() : p;
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks back in the input, not the output: "a\nb\r\n" gives "a\r\nb\r\n". A lone '\r'
        // passes unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace platform
