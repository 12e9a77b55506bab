#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: a table of routes by exact
// request target, one thread per connection, every request target recorded.
// A route can send its body in blocks of given sizes, stop sending part-way
// (the connection closes before the promised length), or never answer at all
// (the client's own time limit has to end the request).
#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct HttpRoute {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;   // extra header lines
    std::vector<std::size_t> blocks;    // sizes the body is sent in (the rest at once)
    std::size_t cutAfter = 0;           // > 0: close after this many body bytes
    bool silent = false;                // read the request, then never answer
};

inline HttpRoute Answer(int status, std::string body) {
    HttpRoute r;
    r.status = status;
    r.body = std::move(body);
    return r;
}
inline HttpRoute RedirectTo(const std::string& location) {
    HttpRoute r;
    r.status = 302;
    r.headers.emplace_back("Location", location);
    return r;
}

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by target.
    std::string Url(const std::string& target) const;
    void Route(const std::string& target, HttpRoute route);
    // Request targets in the order they arrived.
    std::vector<std::string> Requests() const;

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Stopping() const { return stop_.load(); }

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, HttpRoute> routes_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace testsupport
