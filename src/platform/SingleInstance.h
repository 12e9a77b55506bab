#pragma once
// One instance per user and name: a lock file (flock) in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder /tmp/periconf-<uid> made 0700 ($TMPDIR
// when set), else,
// when that name is taken by someone else, $XDG_CACHE_HOME/periconf) and a Unix
// socket beside it. A second start sends the one fixed request "show" and ends;
// the first instance hands each request to a callback. Requests from another
// user are refused (peer credentials are checked); every connection is served
// at once, each for a short time only.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class SingleInstance {
public:
    // Failed: no private folder for the lock, or the lock file cannot be used;
    // the caller must not run as if it were the first instance.
    enum class Result { First, AlreadyRunning, Failed };

    SingleInstance();
    ~SingleInstance();   // releases the lock and stops listening
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The name is sanitised into a file name (only [A-Za-z0-9._-] kept).
    Result Acquire(const std::wstring& name);
    // The folder of the lock (empty before Acquire or when none was found).
    std::string LockFolder() const;
    // Second instance: asks the running one to show its window. False when
    // nobody answered.
    bool RequestShow();
    // First instance: starts a listener thread; onShow runs on that thread for
    // each valid "show" request (the caller marshals it to its UI thread, with a
    // post: the destructor waits for a running onShow).
    bool Listen(std::function<void()> onShow);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
