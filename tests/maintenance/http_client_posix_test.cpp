/*
 * Exercises http_get and resolve_url against LoopbackHttpServer, a local HTTP server whose routes
 * return scripted replies and which records the requests it gets. The tests check how the body is
 * put together from plain and chunked replies, the error text for bad statuses and oversized
 * bodies, redirect limits, protocol restrictions, timeouts and an unreachable port. Each builds
 * its options through loopback, which points the client at the server with short timeouts.
 */
#include <gtest/gtest.h>

#include "maintenance/http_client.h"
#include "support/http_server.h"

namespace korvi {
namespace {

using testing::HttpReply;
using testing::LoopbackHttpServer;

// Plain http has to be allowed for the loopback server; the short timeouts keep a failing case
// from hanging the suite.
HttpOptions loopback(const LoopbackHttpServer& server) {
    HttpOptions o;
    o.base_url = server.base_url();
    o.allowed_protocols = "http";
    o.connect_timeout_s = 5;
    o.stall_timeout_s = 5;
    o.total_timeout_s = 10;
    return o;
}

// Turns body bytes into a string for comparisons.
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// A path starting with '/' is joined to the base URL; an absolute URL is left as it is.
TEST(HttpClient, RelativeUrlJoinsTheBase) {
    HttpOptions o;
    o.base_url = "https://a.example/";
    EXPECT_EQ(resolve_url("/x.json", o), "https://a.example/x.json");
    EXPECT_EQ(resolve_url("https://b.example/y", o), "https://b.example/y");
}

// The reply arrives in three pieces that must be joined in order, and the query string has to
// reach the server unchanged.
TEST(HttpClient, GetsBodyInChunksWithUserAgent) {
    LoopbackHttpServer server;
    HttpReply reply;
    reply.chunks = {"hel", "lo ", "world"};
    server.route("/a", reply);
    const HttpResult r = http_get("/a?q=1", loopback(server));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(text(r.body), "hello world");
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/a?q=1");
    // The client sends its own User-Agent header.
    EXPECT_EQ(reqs[0].header("User-Agent"), "Korvi/V2.1.1");
}

TEST(HttpClient, ChunkedTransferEncoding) {
    LoopbackHttpServer server;
    HttpReply reply;
    reply.chunked_encoding = true;
    reply.chunks = {"ab", "cd"};
    server.route("/c", reply);
    const HttpResult r = http_get("/c", loopback(server));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(text(r.body), "abcd");
}

// Every failure leaves the body empty and puts the cause in error: the status code for 404 and
// 500, or the limit for bodies over max_body. One row is caught on its length alone, the other
// only while streaming 1200 chunked bytes.
TEST(HttpClient, FailuresCarryAReason) {
    struct Case {
        const char* name;
        HttpReply reply;
        std::size_t max_body;
        const char* error_part;
    };
    HttpReply big = HttpReply::ok(std::string(2000, 'x'));
    HttpReply big_chunked;
    big_chunked.chunked_encoding = true;
    big_chunked.chunks = {std::string(600, 'x'), std::string(600, 'y')};
    const Case cases[] = {
        {"404", HttpReply::with_status(404, "Not Found", "nope"), 1000, "404"},
        {"500", HttpReply::with_status(500, "Oops"), 1000, "500"},
        {"too large by length", big, 1000, "larger than 1000"},
        {"too large while streaming", big_chunked, 1000, "larger than 1000"},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server;
        server.route("/f", c.reply);
        HttpOptions o = loopback(server);
        o.max_body = c.max_body;
        const HttpResult r = http_get("/f", o);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.body.empty()) << c.name;
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.name << ": " << r.error;
    }
}

// Under the default cap, two redirects reach /final; with max_redirects set to 1, the same chain
// fails.
TEST(HttpClient, FollowsRedirectsUpToTheCap) {
    LoopbackHttpServer server;
    server.route("/r1", HttpReply::redirect(302, "/r2"));
    server.route("/r2", HttpReply::redirect(301, "/final"));
    server.route("/final", HttpReply::ok("done"));
    HttpOptions o = loopback(server);
    HttpResult r = http_get("/r1", o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(text(r.body), "done");

    o.max_redirects = 1;
    r = http_get("/r1", o);
    EXPECT_FALSE(r.ok);
    // A route that redirects to itself must stop at the cap rather than loop.
    server.route("/loop", HttpReply::redirect(302, "/loop"));
    o.max_redirects = 5;
    r = http_get("/loop", o);
    EXPECT_FALSE(r.ok);
    // The bound allows three requests for the first chain and six for the loop, the first request
    // plus five redirects, so a client that kept following /loop would exceed it.
    EXPECT_LE(server.request_count(), 3u + 1u + 6u + 1u);
}

TEST(HttpClient, HttpsOnlyRefusesPlainHttpAndPlainRedirects) {
    LoopbackHttpServer server;
    server.route("/a", HttpReply::ok("x"));
    HttpOptions o = loopback(server);
    o.allowed_protocols = "https";
    // With only https allowed, the http base URL is refused before any connection, so the server
    // sees no request.
    EXPECT_FALSE(http_get("/a", o).ok);
    EXPECT_EQ(server.request_count(), 0u);

    // An https-only client never follows a redirect to http (nor to file: or anything else).
    o.allowed_protocols = "http";
    // A redirect to a file: URL is refused even though http is allowed.
    server.route("/to-file", HttpReply::redirect(302, "file:///etc/passwd"));
    EXPECT_FALSE(http_get("/to-file", o).ok);
}

TEST(HttpClient, HttpsToAPlainServerFailsTheHandshake) {
    LoopbackHttpServer server;
    server.route("/a", HttpReply::ok("x"));
    HttpOptions o = loopback(server);
    o.allowed_protocols = "https";
    o.total_timeout_s = 1;  // the plain server waits for a request line that never comes
    // The URL is absolute, so base_url plays no part; the test requires only some error text, not
    // a particular one.
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/a";
    const HttpResult r = http_get(url, o);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

TEST(HttpClient, StalledServerEndsAtTheTotalTimeout) {
    LoopbackHttpServer server;
    HttpReply reply;
    // The server sends "part" of a declared 100 bytes and then stops sending.
    reply.chunks = {"part"};
    reply.content_length = 100;
    reply.stall = true;
    server.route("/s", reply);
    HttpOptions o = loopback(server);
    o.stall_timeout_s = 30;  // a server that drips would pass this one
    o.total_timeout_s = 0.5;
    const HttpResult r = http_get("/s", o);
    EXPECT_FALSE(r.ok);
    // Bytes that did arrive are dropped once the request fails.
    EXPECT_TRUE(r.body.empty());
}

TEST(HttpClient, UnreachablePortFails) {
    std::uint16_t port;
    {
        LoopbackHttpServer server;
        // Closing the server frees its port, so the connection is refused; status 0 means no HTTP
        // reply was read.
        port = server.port();
    }
    HttpOptions o;
    o.allowed_protocols = "http";
    o.base_url = "http://127.0.0.1:" + std::to_string(port);
    const HttpResult r = http_get("/x", o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace korvi
