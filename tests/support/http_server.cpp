#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace korvi::testing {

namespace {

// ASCII case-insensitive comparison, used for header names.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Loops because send may write only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Lowercase hex without leading zeros for chunk sizes; the do-while makes 0 give "0", and 300
// gives "12c".
std::string hex(std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[n % 16]);
        n /= 16;
    } while (n);
    return out;
}

}  // namespace

HttpReply HttpReply::ok(std::string body) {
    HttpReply r;
    r.chunks.push_back(std::move(body));
    return r;
}

// An empty body adds no chunk, so the reply goes out with Content-Length: 0.
HttpReply HttpReply::with_status(int status, std::string reason, std::string body) {
    HttpReply r;
    r.status = status;
    r.reason = std::move(reason);
    if (!body.empty()) r.chunks.push_back(std::move(body));
    return r;
}

// The reason is "Found" whatever the status; there is no body.
HttpReply HttpReply::redirect(int status, std::string location) {
    HttpReply r;
    r.status = status;
    r.reason = "Found";
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// Among duplicate header names, the first one wins.
std::optional<std::string> HttpRequestRecord::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

LoopbackHttpServer::LoopbackHttpServer() {
    // Nothing is ever written to the pipe; only closing its write end matters.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname reads the chosen port back.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, so serve sees both descriptors already set up.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Closing the write end wakes the accept loop and every stalled reply.
    ::close(wake_[1]);
    // The accept thread is joined first, so no connection thread is added while the list is
    // swapped out.
    if (thread_.joinable()) thread_.join();
    std::vector<std::thread> conns;
    {
        std::lock_guard lk(mutex_);
        // Swapped out under the lock and joined without it, since handle itself takes mutex_.
        conns.swap(connections_);
    }
    for (auto& t : conns)
        if (t.joinable()) t.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
}

std::string LoopbackHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::route(std::string path, HttpReply reply) {
    std::lock_guard lk(mutex_);
    routes_[std::move(path)] = std::move(reply);
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requests() const {
    std::lock_guard lk(mutex_);
    return requests_;
}

std::size_t LoopbackHttpServer::request_count() const {
    std::lock_guard lk(mutex_);
    return requests_.size();
}

void LoopbackHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the pipe, such as EOF after the close, ends the loop.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lk(mutex_);
        // Each connection thread closes its own fd; the threads are kept so the destructor can
        // join them.
        connections_.emplace_back([this, fd] {
            handle(fd);
            ::close(fd);
        });
    }
}

void LoopbackHttpServer::handle(int fd) {
    std::string head;
    char buf[4096];
    // Reads until the blank line that ends the headers; a request body is never read. It gives up
    // on EOF, an error, stop, or a head over 64 KiB.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
        if (head.size() > 65536) return;
    }
    HttpRequestRecord rec;
    // Example: "GET /a?b=1 HTTP/1.1" gives method GET, target /a?b=1 and path /a.
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = request_line.find(' ', sp1 + 1);
    // A malformed request line closes the connection with no reply and no record.
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    rec.method = request_line.substr(0, sp1);
    rec.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    rec.path = rec.target.substr(0, rec.target.find('?'));
    std::size_t pos = line_end + 2;
    while (pos < head.size()) {
        const std::size_t end = head.find("\r\n", pos);
        // An empty line ends the headers.
        if (end == std::string::npos || end == pos) break;
        const std::string line = head.substr(pos, end - pos);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            // Lines without a colon are skipped.
            rec.headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        pos = end + 2;
    }

    HttpReply reply;
    {
        std::lock_guard lk(mutex_);
        requests_.push_back(rec);
        auto it = routes_.find(rec.path);
        // The reply is copied under the lock, so a later route() does not affect this send.
        reply = it != routes_.end() ? it->second : HttpReply::with_status(404, "Not Found", "not found");
    }

    std::size_t body_size = 0;
    for (const auto& c : reply.chunks) body_size += c.size();
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    // raw_headers suppresses both framing headers. Otherwise Content-Length uses the override if
    // set, else the sum of chunk sizes: chunks "ab" and "cde" give 5.
    if (reply.chunked_encoding && !reply.raw_headers)
        out += "Transfer-Encoding: chunked\r\n";
    else if (!reply.raw_headers)
        out += "Content-Length: " + std::to_string(reply.content_length.value_or(body_size)) + "\r\n";
    // Connection: close is added even with raw_headers.
    out += "Connection: close\r\n\r\n";
    if (!send_all(fd, out)) return;
    for (const auto& c : reply.chunks) {
        // Empty chunks are skipped, since in chunked encoding a zero-size chunk would end the body
        // early.
        if (c.empty()) continue;
        // Example: the chunk "hello" is sent as "5\r\nhello\r\n".
        const std::string piece = reply.chunked_encoding ? hex(c.size()) + "\r\n" + c + "\r\n" : c;
        if (!send_all(fd, piece)) return;
    }
    // A stall holds the connection open after the body, reading and discarding until the peer
    // closes or errs, or the server stops. It then returns without the final chunk or shutdown.
    if (reply.stall) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Until the peer gives up (readable EOF) or the server stops.
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (fds[0].revents) {
                if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
            }
        }
    }
    // The terminating zero-size chunk is written only when the reply did not stall.
    if (reply.chunked_encoding) send_all(fd, "0\r\n\r\n");
    ::shutdown(fd, SHUT_WR);
}

}  // namespace korvi::testing
