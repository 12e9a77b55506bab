/*
 * Runs a dbus-daemon for a test, connects clients to it and pumps their connections. The
 * constructor writes a configuration, spawns the daemon and waits for the address it prints;
 * Connect uses that address, and the destructor ends the process. A failed start leaves a text in
 * error_ and an empty address_, on which Connect returns null. PumpOnce stands apart from the
 * class and lets one thread serve several connections.
 */
#include "support/PrivateSessionBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

void SdBusUnref::operator()(sd_bus* bus) const {
    sd_bus_flush_close_unref(bus);
}

namespace {

// No <servicedir>: a name nobody owns stays unowned instead of starting a
// desktop service on the test's bus.
std::string Config(const fs::path& dir) {
    // With unix:dir the daemon picks the socket's name itself, so the address has to be read back
    // from it. The policy lets any client own any name, which a test needs to take over a desktop
    // service's name.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" + dir.string() + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Reads the first line the daemon prints, waiting at most `limit` in all.
std::string ReadLine(int fd, std::chrono::milliseconds limit) {
    // One deadline covers the whole read: each poll gets only the time left, so output arriving in
    // small pieces cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return {};
        }
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {};   // the daemon ended before printing
        }
        line.append(buf, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    const fs::path config = dir_ / "bus.conf";
    WriteFile(config, Config(dir_.Path()));

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The daemon prints its address on descriptor 3 of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Its complaints go to a log of its own, quoted when it fails to start.
    const std::string log = (dir_ / "daemon.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order, so descriptor 1 already points to the log here; placed earlier,
    // this would send errors to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Has to stay alive until the spawn, because argv points into it.
    const std::string configArg = "--config-file=" + config.string();
    std::vector<char*> argv = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                               const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"),
                               const_cast<char*>("--print-address=3"), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent's copy of the write end is closed, a daemon that dies early shows up as end
    // of file instead of using up the full 10 seconds.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        error_ = "dbus-daemon could not be started";
        return;
    }
    // Set before the address is read, so the destructor also ends a daemon that printed none.
    pid_ = pid;
    address_ = ReadLine(fds[0], std::chrono::seconds(10));
    close(fds[0]);
    if (address_.empty()) {
        error_ = "dbus-daemon printed no address: " + ReadFile(dir_ / "daemon.log");
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Reaps the process, so no zombie remains and the daemon is gone before dir_ is destroyed.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

SdBusPtr PrivateSessionBus::Connect() const {
    if (address_.empty()) {
        return nullptr;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        return nullptr;
    }
    // Owned from here on, so a failure below also releases the connection.
    SdBusPtr owned(bus);
    // Both settings must come before the start. Bus client mode makes sd-bus register with the
    // daemon, which assigns the connection its unique name.
    if (sd_bus_set_address(bus, address_.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        return nullptr;
    }
    return owned;
}

// Returns false only when a connection or the poll fails; a wait that runs out is still true.
// After handling queued work it returns without waiting.
bool PumpOnce(std::initializer_list<sd_bus*> buses, int waitMs) {
    // Everything already queued first, so that a wait never hides ready work.
    bool any = false;
    for (sd_bus* bus : buses) {
        // One call handles at most one message, so it is repeated until it reports nothing left to
        // do.
        for (;;) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0) {
                return false;
            }
            if (r == 0) {
                break;
            }
            any = true;
        }
    }
    if (any) {
        return true;
    }
    std::vector<pollfd> fds;
    int timeout = waitMs;
    for (sd_bus* bus : buses) {
        const int fd = sd_bus_get_fd(bus);
        const int events = sd_bus_get_events(bus);
        if (fd < 0 || events < 0) {
            return false;
        }
        fds.push_back(pollfd{fd, static_cast<short>(events), 0});
        uint64_t due = 0;   // absolute, on the monotonic clock
        if (sd_bus_get_timeout(bus, &due) >= 0 && due != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const uint64_t now = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
            // Rounds up to whole milliseconds: 1500 µs left gives (1500 + 999) / 1000 = 2.
            // Rounding down would wake before the deadline and find nothing due.
            const uint64_t leftMs = due > now ? (due - now + 999) / 1000 : 0;
            if (leftMs < static_cast<uint64_t>(timeout)) {
                timeout = static_cast<int>(leftMs);
            }
        }
    }
    // Only waits; what became ready is handled by the next call. An interrupted poll starts again
    // with the full timeout.
    while (poll(fds.data(), fds.size(), timeout) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace testsupport
