/*
 * Makes one process per user and name the first by a lock on a file, and lets later ones ask it to
 * show itself through a Unix socket beside that file. Acquire has to come first, since it sets
 * both paths; the lock holder can then Listen, and a process told AlreadyRunning can use
 * RequestShow. The requester sends its word, closes its sending side and waits for the reply. A
 * single background thread serves these connections and runs the callback, until a byte in the
 * stop pipe ends it.
 */
#include "platform/SingleInstance.h"

#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kRequest[] = "show";
constexpr char kReply[] = "ok";
constexpr int kPeerTimeoutMs = 500;     // the requester's own limit
// The listener serves every connection at once and gives each this long to
// say its request; idle ones cannot hold up a real second start.
constexpr int kClientLimitMs = 200;
constexpr size_t kMaxClients = 32;      // past this the oldest connection goes

// Drops every other character, slashes included, so the result cannot leave the folder. Names that
// differ only in dropped characters share one lock: "My App!" and "MyApp" both give "MyApp".
std::string SanitiseName(const std::wstring& name) {
    std::string out;
    for (wchar_t c : name) {
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
            c == L'.' || c == L'_' || c == L'-') {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A folder only we can use: a real directory (not a symlink) owned by us, with no
// access for others.
bool IsPrivateDir(const std::string& path, bool fixMode) {
    // The checks and the mode change work on this open descriptor, so they concern the same folder
    // even if the path is renamed meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
    // Any group or other permission bit counts: 0755 is set to 0700 with fixMode and refused
    // without it.
    if (ok && (st.st_mode & 077) != 0) ok = fixMode && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

// A folder of ours made private: created 0700 when missing, refused when it is
// a link or someone else's.
bool MakePrivateDir(const std::string& dir) {
    // An existing entry is no failure yet; the check below decides whether it is acceptable.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateDir(dir, true);
}

// $TMPDIR when it is absolute, else /tmp.
std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
}

// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache; absolute only.
std::string CacheHome() { return XdgBaseFolder("XDG_CACHE_HOME", ".cache").string(); }

// Picks the first usable folder of three: the runtime folder, one under the temporary folder, one
// in the cache. Instances find each other only when they arrive at the same folder, so changing
// the order or names separates them from instances already running. Empty means that none was
// usable.
std::string RuntimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder belongs to the session, so its mode is checked but not changed.
    if (xdg && xdg[0] == '/' && IsPrivateDir(xdg, false) && ::access(xdg, W_OK | X_OK) == 0) {
        return xdg;
    }
    // Someone else may have made the /tmp name first; then the user's own cache
    // folder holds the lock instead.
    std::string dir = TempBase() + "/periconf-" + std::to_string(::getuid());
    if (MakePrivateDir(dir)) return dir;
    const std::string cache = CacheHome();
    if (cache.empty()) return {};
    ::mkdir(cache.c_str(), 0700);
    dir = cache + "/periconf";
    return MakePrivateDir(dir) ? dir : std::string();
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must fit with its terminating zero. A cut path would name a different socket, so a
    // long one is refused.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Limits each blocking send or receive, not the exchange as a whole. 500 ms becomes 0 seconds and
// 500000 microseconds.
void SetTimeouts(int fd) {
    timeval tv{};
    tv.tv_sec = kPeerTimeoutMs / 1000;
    tv.tv_usec = (kPeerTimeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, a peer that has already closed would raise SIGPIPE, which ends the
        // process by default.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads until the peer closes its side, the timeout, or more bytes than any
// valid request has.
std::string ReadShort(int fd, size_t limit) {
    std::string got;
    char buf[16];
    // Goes on at exactly limit bytes, so a longer reply is noticed and fails the comparison
    // instead of passing as a cut one.
    while (got.size() <= limit) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

} // namespace

struct SingleInstance::Impl {
    int lockFd = -1;
    std::string lockPath;
    std::string socketPath;
    int listenFd = -1;
    // Read end first. One byte written to the other end wakes poll and ends the thread; -1 marks a
    // closed end.
    int stopPipe[2] = {-1, -1};
    std::thread listener;
    std::function<void()> onShow;

    void Serve();
    void StopListening();
};

namespace {

struct Client {
    int fd = -1;
    // Fixed when the connection is accepted; data arriving later does not extend it.
    std::chrono::steady_clock::time_point deadline;
    std::string got;
};

// The kernel records these credentials when the peer connects, so they do not depend on anything
// the peer sends.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::getuid();
}

// Reads what the client has sent. True when the client is done: it closed its
// side, sent more than any request, or failed.
bool ReadClient(Client& c) {
    char buf[16];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // No more data for now means the client is not done and stays in the list; other errors
        // finish it.
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0) return true;
        c.got.append(buf, static_cast<size_t>(n));
        // The request has 4 bytes without its terminator, so a fifth byte settles that it cannot
        // match.
        if (c.got.size() > sizeof kRequest - 1) return true;
    }
}

} // namespace

// One thread serves every connection with poll: none waits for another.
void SingleInstance::Impl::Serve() {
    using Clock = std::chrono::steady_clock;
    std::vector<Client> clients;
    for (;;) {
        // Rebuilt every round: the listener is at 0, the stop pipe at 1 and clients[i] at i + 2.
        // The loops below rely on this order.
        std::vector<pollfd> fds = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        // Without clients there is no deadline, and -1 waits until something happens.
        int timeout = -1;
        const auto now = Clock::now();
        for (const Client& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
            // A passed deadline must become 0, because a negative timeout would make poll wait
            // forever.
            const int ms = static_cast<int>(std::max<long long>(0, left));
            // The nearest deadline wins: with 150 and 40 ms left, poll waits 40.
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        const int r = ::poll(fds.data(), fds.size(), timeout);
        // After an interruption revents still holds the zeros set above, so the round merely drops
        // expired clients.
        if (r < 0 && errno != EINTR) break;
        // Looked at before the clients, so a stop takes precedence over requests that arrived in
        // the same round.
        if (fds[1].revents) break;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;

        std::vector<Client> kept;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            const bool done = r > 0 && fds[i + 2].revents != 0 && ReadClient(c);
            // A client that finished in this round is still judged by its request, even if its
            // deadline has just passed.
            if (!done && Clock::now() < c.deadline) {
                // Client has no destructor that closes fd, so the moved-from entry leaves the
                // connection open.
                kept.push_back(std::move(c));
                continue;
            }
            const bool valid = done && c.got == kRequest;
            if (valid) {
                SendAll(c.fd, kReply, sizeof kReply - 1);
                ::shutdown(c.fd, SHUT_WR);   // the requester need not wait for the callback
            }
            ::close(c.fd);
            // Runs on the listener thread, and other connections wait until it returns. It must
            // not destroy the SingleInstance, since that would join this very thread.
            if (valid && onShow) onShow();
        }
        clients.swap(kept);

        // Accepting comes after the client loop, because a new entry would have no matching place
        // in fds. One connection is taken per round; with more pending, the next poll returns at
        // once.
        if (r > 0 && (fds[0].revents & POLLIN)) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0 && !SameUser(fd)) {
                ::close(fd);
            } else if (fd >= 0) {
                if (clients.size() >= kMaxClients) {
                    ::close(clients.front().fd);
                    // Clients stay in the order they were accepted, so the front one is the
                    // oldest.
                    clients.erase(clients.begin());
                }
                clients.push_back({fd, Clock::now() + std::chrono::milliseconds(kClientLimitMs), {}});
            }
        }
    }
    for (const Client& c : clients) ::close(c.fd);
}

// Does nothing when not listening. The thread is joined before any descriptor is closed, because
// Serve still polls them and a closed number could be reused for something else.
void SingleInstance::Impl::StopListening() {
    if (listener.joinable()) {
        char c = 0;
        while (::write(stopPipe[1], &c, 1) < 0 && errno == EINTR) {}
        listener.join();
    }
    if (listenFd >= 0) {
        ::close(listenFd);
        listenFd = -1;
        ::unlink(socketPath.c_str());
    }
    for (int& fd : stopPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

SingleInstance::SingleInstance() : impl_(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() {
    // Comes before the lock is released, so the socket file removed is still our own and not that
    // of the next holder.
    impl_->StopListening();
    if (impl_->lockFd >= 0) ::close(impl_->lockFd);   // releases the lock
}

std::string SingleInstance::LockFolder() const {
    const size_t slash = impl_->lockPath.rfind('/');
    return slash == std::string::npos ? std::string() : impl_->lockPath.substr(0, slash);
}

SingleInstance::Result SingleInstance::Acquire(const std::wstring& name) {
    // A repeated call keeps the lock already held and ignores the name.
    if (impl_->lockFd >= 0) return Result::First;
    std::string dir = RuntimeDir();
    if (dir.empty()) return Result::Failed;
    std::string base = dir + "/periconf-" + SanitiseName(name);
    impl_->lockPath = base + ".lock";
    impl_->socketPath = base + ".sock";
    // The lock file is left in place afterwards. If it were deleted, one process could hold the
    // old file while another locked a new one of the same name.
    int fd = ::open(impl_->lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Failed;
    int r;
    do {
        // LOCK_NB turns waiting into EWOULDBLOCK. The kernel drops the lock when its holder dies,
        // so a leftover file does not block the next start.
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) {
        impl_->lockFd = fd;
        return Result::First;
    }
    // Saved first because close may change errno.
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Result::AlreadyRunning : Result::Failed;
}

bool SingleInstance::RequestShow() {
    sockaddr_un addr;
    if (impl_->socketPath.empty() || !FillAddress(impl_->socketPath, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    SetTimeouts(fd);
    // Closing the sending side is part of the request: the listener compares what it got only
    // after seeing that end. The reply must match exactly, so a timeout or a cut reply gives
    // false.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              SendAll(fd, kRequest, sizeof kRequest - 1) && ::shutdown(fd, SHUT_WR) == 0 &&
              ReadShort(fd, sizeof kReply - 1) == kReply;
    ::close(fd);
    return ok;
}

bool SingleInstance::Listen(std::function<void()> onShow) {
    Impl& d = *impl_;
    // Only the lock holder may replace a stale socket.
    if (d.lockFd < 0 || d.listener.joinable()) return false;
    sockaddr_un addr;
    if (!FillAddress(d.socketPath, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::unlink(d.socketPath.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::pipe2(d.stopPipe, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(d.socketPath.c_str());
        return false;
    }
    ::chmod(d.socketPath.c_str(), 0600);
    d.listenFd = fd;
    // Stored before the thread starts, which then reads it without a lock.
    d.onShow = std::move(onShow);
    // The reference stays valid because Impl lives on the heap and the destructor joins the thread
    // before freeing it.
    d.listener = std::thread([&d] { d.Serve(); });
    return true;
}

} // namespace platform
