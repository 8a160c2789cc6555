#pragma once
// A scripted plain-HTTP server on 127.0.0.1 (port 0) for tests of the HTTP
// client and of everything that downloads. Each connection gets one reply and
// is closed; requests are recorded.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvi::testing {

struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> chunks;  // the body, each piece written by its own send
    bool chunked_encoding = false;    // Transfer-Encoding: chunked instead of Content-Length
    std::optional<std::size_t> content_length;  // overrides the computed length
    bool stall = false;  // after the chunks, send nothing more until the server stops
    // Only `headers` as given: no Content-Length or Transfer-Encoding of the
    // server's own, so a reply can carry none or a malformed one (the body then
    // ends when the connection closes).
    bool raw_headers = false;

    static HttpReply ok(std::string body);
    static HttpReply with_status(int status, std::string reason, std::string body = {});
    static HttpReply redirect(int status, std::string location);
};

struct HttpRequestRecord {
    std::string method;
    std::string target;  // as sent, with query
    std::string path;    // target without query
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:<port>"
    std::string url(std::string_view path) const { return base_url() + std::string(path); }

    // Replies by exact path (query ignored); unknown paths get 404.
    void route(std::string path, HttpReply reply);
    std::vector<HttpRequestRecord> requests() const;
    std::size_t request_count() const;

private:
    void serve();
    void handle(int fd);

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, HttpReply> routes_;
    std::vector<HttpRequestRecord> requests_;
    std::vector<std::thread> connections_;
    std::thread thread_;
};

}  // namespace korvi::testing
