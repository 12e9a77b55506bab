/*
 * Serves prepared HTTP replies on a loopback port. One thread accepts connections and gives each
 * its own thread, which reads a request head, looks its target up in the route table and sends the
 * reply in the sizes the route asks for. The mutex guards the routes, the recorded targets and the
 * list of threads. The pipe is the stop signal: its one byte is not read by any thread, so it
 * stays readable and wakes all that wait in poll.
 */
#include "support/LoopbackHttpServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Checked before each read of up to 1024 bytes, so a head can pass it by at most 1023.
constexpr std::size_t kMaxRequestHead = 16 * 1024;

const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a client that has gone
// away into a false result instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::send(fd, data, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    // A proxy from the environment must not carry loopback requests elsewhere.
    ::setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost,::1", 1);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("loopback server: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reports.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("loopback server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket listens and port_ is set.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The flag is set before the byte is written, so a woken thread already sees it.
    stop_ = true;
    const char wake = 1;
    (void)!::write(wakePipe_[1], &wake, 1);
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        // With the acceptor joined, nothing adds to the list any more. The threads are joined
        // outside the lock because Serve takes it to look up its route.
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(connections_);
    }
    for (std::thread& t : threads) t.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string LoopbackHttpServer::Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void LoopbackHttpServer::Route(const std::string& target, HttpRoute route) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces an earlier route for the same target. Serve works on a copy, so a reply already
    // under way keeps the old one.
    routes_[target] = std::move(route);
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::AcceptLoop() {
    while (!Stopping()) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Finished threads stay in the list until the destructor joins them.
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHttpServer::Serve(int fd) {
    // Without Nagle's delay, small blocks go out promptly instead of waiting to be merged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // One request per connection: read its head.
    std::string head;
    char buf[1024];
    // Searches the whole head after each read, so a blank line split across two reads is still
    // found.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        head.append(buf, static_cast<std::size_t>(r));
    }
    std::string target;
    // The target is the text between the first two spaces, query included: "GET /a?b=1 HTTP/1.1"
    // gives "/a?b=1".
    if (const std::size_t sp = head.find(' '); sp != std::string::npos) {
        const std::size_t sp2 = head.find(' ', sp + 1);
        if (sp2 != std::string::npos) target = head.substr(sp + 1, sp2 - sp - 1);
    }
    HttpRoute route;
    route.status = 404;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded even when no route matches and the answer is 404. A head without a target is
        // not recorded, and its connection closes without a reply.
        if (!target.empty()) requests_.push_back(target);
        if (auto it = routes_.find(target); it != routes_.end()) route = it->second;
    }
    if (target.empty() || Stopping()) {
        ::close(fd);
        return;
    }
    if (route.silent) {
        // Holds the connection open without a byte until the server stops.
        pollfd wake{wakePipe_[0], POLLIN, 0};
        while (!Stopping() && ::poll(&wake, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return;
    }
    std::string reply = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
    // Gives the length of the full body even when cutAfter sends less, so the client can tell that
    // the body is short.
    reply += "Content-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : route.headers) reply += name + ": " + value + "\r\n";
    reply += "\r\n";
    bool ok = SendAll(fd, reply.data(), reply.size());
    // For a body of 10 bytes with blocks {4, 4}, the sends are 4, 4 and a last 2. With cutAfter 7
    // they are 4 and 3, and nothing remains for the last send.
    const std::size_t limit = route.cutAfter > 0 ? std::min(route.cutAfter, route.body.size()) : route.body.size();
    std::size_t sent = 0;
    for (const std::size_t block : route.blocks) {
        if (!ok || sent >= limit) break;
        const std::size_t n = std::min(block, limit - sent);
        ok = SendAll(fd, route.body.data() + sent, n);
        sent += n;
    }
    if (ok && sent < limit) SendAll(fd, route.body.data() + sent, limit - sent);
    ::shutdown(fd, SHUT_WR);
    // Lets the client read everything before the socket goes.
    for (;;) {
        // Closing a socket with unread input can reset the connection and lose data still on its
        // way, so input is drained until the client closes or the server stops.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents || ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    ::close(fd);
}

} // namespace testsupport
