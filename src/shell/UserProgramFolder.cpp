/*
 * Picks the folder the program works in and, for an installed program, brings the user's copy of
 * the shipped files up to date. ChooseProgramFolder looks for the shipped files, derives the
 * user's folder and hands both to FolderUpdate. That reads a record of earlier copies, walks the
 * shipped tree, copies what is new or updated, leaves alone what the user changed or removed, and
 * writes the record back. Errors travel up as text, an empty string meaning success.
 */
#include "shell/UserProgramFolder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PERICONF_RESOURCES_FROM_BINDIR
// Relative to the executable's folder: /usr/bin leads to /usr/share/periconf.
#define PERICONF_RESOURCES_FROM_BINDIR "../share/periconf"
#endif

namespace fs = platform::fs;

namespace {

constexpr const char* kRecordName = ".periconf-shipped";
// Must match the first line exactly; with another header the whole record is ignored and files
// already present count as the user's own.
constexpr const char* kRecordHeader = "periconf-shipped 1";

// Tells one build of a shipped file from the next; installers keep the times.
struct ShippedStamp {
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    bool operator==(const ShippedStamp&) const = default;
};

struct Record {
    ShippedStamp shipped;
    // The copy as it was written; none when the file is the user's own.
    std::optional<platform::FileVersion> copy;
};

using Records = std::map<std::string, Record>;

// The default argument is evaluated at the call, so call it before anything else can change errno.
std::string Errno(int e = errno) { return std::strerror(e); }

// A line reads "120 1700000000 0 - res/Set.ini": size, seconds and nanoseconds of the shipped
// file, then the copy's version or "-", then the name. The name comes last because it may contain
// spaces.
std::string FormatRecords(const Records& records) {
    std::string out = std::string(kRecordHeader) + "\n";
    char buf[160];
    for (const auto& [rel, r] : records) {
        std::snprintf(buf, sizeof buf, "%" PRId64 " %" PRId64 " %" PRId64 " ", r.shipped.size, r.shipped.mtimeSeconds,
                      r.shipped.mtimeNanoseconds);
        out += buf;
        if (r.copy) {
            // Five numbers of at most 20 characters and four colons make 104, which fits the
            // buffer.
            std::snprintf(buf, sizeof buf, "%" PRIu64 ":%" PRIu64 ":%" PRId64 ":%" PRId64 ":%" PRId64, r.copy->device,
                          r.copy->inode, r.copy->size, r.copy->mtimeSeconds, r.copy->mtimeNanoseconds);
            out += buf;
        } else {
            out += '-';
        }
        out += ' ' + rel + '\n';
    }
    return out;
}

// A damaged line is dropped: its file then counts as the user's own, the safe side.
Records ParseRecords(const std::string& text) {
    Records records;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kRecordHeader) return records;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Record r;
        std::string copy;
        if (!(fields >> r.shipped.size >> r.shipped.mtimeSeconds >> r.shipped.mtimeNanoseconds >> copy)) continue;
        // Takes exactly the one separating space, so a name that itself begins with a space
        // survives getline.
        if (fields.get() != ' ') continue;
        std::string rel;
        std::getline(fields, rel);
        if (rel.empty()) continue;
        if (copy != "-") {
            platform::FileVersion v;
            char c1 = 0, c2 = 0, c3 = 0, c4 = 0;
            std::istringstream cf(copy);
            if (!(cf >> v.device >> c1 >> v.inode >> c2 >> v.size >> c3 >> v.mtimeSeconds >> c4 >> v.mtimeNanoseconds) ||
                c1 != ':' || c2 != ':' || c3 != ':' || c4 != ':') {
                continue;
            }
            r.copy = v;
        }
        records[rel] = r;
    }
    return records;
}

// Makes folder and its missing parents, private to the user as the base
// directory rules ask.
bool MakeFolders(const fs::path& folder, std::string& problem) {
    fs::path at;
    for (const fs::path& part : folder) {
        at /= part;
        struct stat st {};
        // stat follows links, so a link to a folder is accepted as a parent.
        if (::stat(at.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            problem = at.string() + " is not a folder";
            return false;
        }
        // EEXIST means another process made the folder between the stat and this call.
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = "cannot make " + at.string() + ": " + Errno();
            return false;
        }
    }
    return true;
}

// One update of the user's folder. old_ is the record as read and next_ is built anew during the
// walk, so a name that is no longer met drops out by itself.
class FolderUpdate {
public:
    FolderUpdate(const fs::path& shipped, const fs::path& user) : shipped_(shipped), user_(user) {}

    std::string Run() {
        std::string problem;
        if (!MakeFolders(user_, problem)) return "cannot make the program folder " + user_.string() + ": " + problem;
        // Two first starts at once would both copy; the second waits for the first.
        const int dirFd = ::open(user_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return "cannot open the program folder " + user_.string() + ": " + Errno();
        ::flock(dirFd, LOCK_EX);
        // Runs under the lock, so a concurrent start cannot alter the record between this read and
        // the write below; closing dirFd releases it.
        problem = Update();
        // The copies are written without a sync of their own. One syncfs pushes them out together,
        // before the record that describes them is written.
        if (problem.empty() && wrote_) ::syncfs(dirFd);
        if (problem.empty() && changed_ &&
            !platform::WriteFileAtomic(user_ / kRecordName, FormatRecords(next_))) {
            problem = "cannot write " + (user_ / kRecordName).string() + ": " + Errno();
        }
        ::close(dirFd);
        return problem;
    }

private:
    std::string Update() {
        std::string text;
        // Without a readable record old_ stays empty, as at a first start.
        if (platform::ReadWholeFile(user_ / kRecordName, text)) old_ = ParseRecords(text);
        std::error_code ec;
        fs::recursive_directory_iterator it(shipped_, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path rel = it->path().lexically_relative(shipped_);
            const std::string name = rel.generic_string();
            // A newline in a name would break the record's line format, and a shipped file with
            // the record's name would collide with the record itself.
            if (name.find('\n') != std::string::npos || name == kRecordName) continue;
            struct stat st {};
            // lstat does not follow links, so a shipped symbolic link is neither a folder nor a
            // regular file below and is passed over.
            if (::lstat(it->path().c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (!Folder(rel)) it.disable_recursion_pending();
            } else if (S_ISREG(st.st_mode)) {
                if (std::string problem = File(it->path(), rel, st); !problem.empty()) return problem;
            }
        }
        if (ec) return "cannot read the shipped files in " + shipped_.string() + ": " + ec.message();
        // Files no longer shipped stay as they are, and are forgotten.
        if (old_.size() != next_.size()) changed_ = true;
        return {};
    }

    // False when the user holds something else under that name: the shipped
    // files below it are left out.
    bool Folder(const fs::path& rel) {
        const fs::path target = user_ / rel;
        if (::mkdir(target.c_str(), 0700) == 0) return true;
        struct stat st {};
        return ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // Decides by three facts: whether the target exists, whether the record knows the name, and
    // whether the target is still the copy that was written. A shipped file is copied when it is
    // new on both sides, or when it has a new stamp and its copy is untouched.
    std::string File(const fs::path& source, const fs::path& rel, const struct stat& st) {
        const std::string name = rel.generic_string();
        const fs::path target = user_ / rel;
        const ShippedStamp stamp{static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                 static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
        const auto known = old_.find(name);
        struct stat present {};
        const bool exists = ::lstat(target.c_str(), &present) == 0;

        if (!exists) {
            // Copied once and gone since: removed on purpose, so it stays gone.
            if (known != old_.end()) {
                // Carrying the entry over keeps the removal remembered at later starts; without it
                // the next start would copy the file again.
                next_[name] = known->second;
                return {};
            }
            return Copy(source, target, name, stamp, st.st_mode, false);
        }
        if (known == old_.end()) {
            // There before we ever copied it: the user's.
            Remember(name, {stamp, std::nullopt});
            return {};
        }
        Record r = known->second;
        // If the user edits a copy, its modification time no longer matches, the version is
        // dropped and the record shows "-" from then on, so later updates leave the file alone.
        if (r.copy && platform::GetFileVersion(target) != r.copy) r.copy.reset();   // changed since the copy
        if (r.copy && !(r.shipped == stamp)) return Copy(source, target, name, stamp, st.st_mode, true);
        // Here either the stamp already matches or the file is the user's, where a newer stamp is
        // noted without touching the content.
        r.shipped = stamp;
        Remember(name, r);
        return {};
    }

    std::string Copy(const fs::path& source, const fs::path& target, const std::string& name, const ShippedStamp& stamp,
                     mode_t mode, bool replace) {
        std::string bytes;
        if (!platform::ReadWholeFile(source, bytes)) return "cannot read " + source.string() + ": " + Errno();
        platform::AtomicWriteOptions options;
        // With replace off, a file that appeared since the lstat makes the write fail with EEXIST
        // instead of being overwritten.
        options.replace = replace;
        options.sync = false;
        options.newFileMode = mode & 0777;
        if (!platform::WriteFileAtomic(target, bytes, options)) {
            // Made by someone else meanwhile: theirs.
            if (!replace && errno == EEXIST) {
                Remember(name, {stamp, std::nullopt});
                return {};
            }
            return "cannot copy " + source.string() + " to " + target.string() + ": " + Errno();
        }
        wrote_ = true;
        // The version is read after the write, because it must describe the new file that later
        // starts compare with.
        Remember(name, {stamp, platform::GetFileVersion(target)});
        return {};
    }

    void Remember(const std::string& name, const Record& r) {
        const auto known = old_.find(name);
        // changed_ is set for a real difference only, so a start that finds nothing new leaves the
        // record file unwritten.
        if (known == old_.end() || !(known->second.shipped == r.shipped) || known->second.copy != r.copy) changed_ = true;
        next_[name] = r;
    }

    fs::path shipped_;
    fs::path user_;
    Records old_;
    Records next_;
    bool wrote_ = false;
    bool changed_ = false;
};

} // namespace

// Empty means the program runs from its own folder: either res/Set.ini lies beside the executable,
// which takes precedence, or the installed place has none.
fs::path FindShippedResources(const fs::path& executableFolder) {
    if (platform::GetFileVersion(executableFolder / "res" / "Set.ini")) return {};
    const fs::path shipped = (executableFolder / PERICONF_RESOURCES_FROM_BINDIR).lexically_normal();
    if (!platform::GetFileVersion(shipped / "res" / "Set.ini")) return {};
    return shipped;
}

std::string UpdateUserProgramFolder(const fs::path& shipped, const fs::path& user) {
    return FolderUpdate(shipped, user).Run();
}

ProgramFolderChoice ChooseProgramFolder(const fs::path& executableFolder) {
    const fs::path shipped = FindShippedResources(executableFolder);
    if (shipped.empty()) return {executableFolder, {}};
    const fs::path dataHome = platform::XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    if (dataHome.empty()) {
        return {{}, "no folder for the program's own files: neither XDG_DATA_HOME nor HOME is an absolute path"};
    }
    const fs::path user = dataHome / "periconf";
    // The folder is returned even when the update failed, so the caller has to look at the problem
    // text before using it.
    return {user, UpdateUserProgramFolder(shipped, user)};
}
