// The streamed GET's end: one kind per way a transfer can end, with libcurl's
// code beside it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "maintenance/http_stream.h"
#include "support/http_server.h"

namespace korvi {
namespace {

using testing::HttpReply;
using testing::LoopbackHttpServer;
using End = HttpStreamEnd;

// Names each end kind so that a failing EXPECT_EQ prints the name rather than a number; "?" covers
// a value outside the enum.
std::string_view end_name(End e) {
    switch (e) {
        case End::complete: return "complete";
        case End::cancelled: return "cancelled";
        case End::stopped: return "stopped";
        case End::http_error: return "http_error";
        case End::refused: return "refused";
        case End::failed: return "failed";
    }
    return "?";
}

// Builds a reply whose Content-Length header carries the given text while the body stays "abcd",
// to test how that header is parsed.
HttpReply with_length(std::string length) {
    HttpReply r;
    r.raw_headers = true;
    r.headers = {{"Content-Length", std::move(length)}};
    r.chunks = {"abcd"};
    return r;
}

// Each row scripts one way a transfer can end: the server's reply, the body limit, each callback's
// answer and when the cancel flag goes up. It then gives the expected end kind, HTTP status and
// error text. The refused rows keep status 200 because the response itself was fine.
TEST(HttpStream, EachEndIsOneKindWithItsReason) {
    struct Row {
        const char* name;
        HttpReply reply;
        std::uint64_t max_body;
        bool start_answer;
        bool chunk_answer;
        bool cancel_before;
        bool cancel_in_chunk;
        End end;
        long status;
        std::string error;  // empty: none
    };
    const Row rows[] = {
        {"complete", HttpReply::ok("hello"), 1024, true, true, false, false, End::complete, 200, ""},
        {"not found", HttpReply::with_status(404, "Not Found", "gone"), 1024, true, true, false, false,
         End::http_error, 404, "HTTP error 404"},
        {"announced too large", HttpReply::ok(std::string(100, 'x')), 10, true, true, false, false, End::refused, 200,
         "archive too large (100 bytes, at most 10)"},
        {"unreadable length", with_length("4x2"), 1024, true, true, false, false, End::refused, 200,
         "invalid Content-Length: '4x2'"},
        {"start says no", HttpReply::ok("hello"), 1024, false, true, false, false, End::stopped, 200, "stopped"},
        {"piece says no", HttpReply::ok("hello"), 1024, true, false, false, false, End::stopped, 200, "stopped"},
        {"cancelled before", HttpReply::ok("hello"), 1024, true, true, true, false, End::cancelled, 0, "cancelled"},
        // Stopped by the callback while the flag went up: the cancel is what ended it.
        {"cancelled while stopping", HttpReply::ok("hello"), 1024, true, false, false, true, End::cancelled, 200,
         "cancelled"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHttpServer server;
        server.route("/f", row.reply);
        // cancel_before raises the flag before the call starts; cancel_in_chunk raises it from
        // inside on_chunk.
        std::atomic<bool> cancel{row.cancel_before};
        HttpStreamOptions options;
        options.base_url = server.base_url();
        options.allowed_protocols = "http";
        options.connect_timeout_s = 5;
        options.stall_timeout_s = 5;
        options.max_body = row.max_body;
        options.cancel = &cancel;
        std::string body;
        HttpStreamCallbacks callbacks;
        // A false answer from either callback ends the transfer as stopped, unless the cancel flag
        // is up by then.
        callbacks.on_start = [&](std::uint64_t) { return row.start_answer; };
        callbacks.on_chunk = [&](std::span<const std::uint8_t> piece) {
            body.append(piece.begin(), piece.end());
            if (row.cancel_in_chunk) cancel = true;
            return row.chunk_answer;
        };
        const HttpStreamResult r = http_get_stream("/f", options, callbacks);
        EXPECT_EQ(end_name(r.end), end_name(row.end));
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.error, row.error);
        // Only an end that let the body through to its end has curl's success.
        EXPECT_EQ(r.library_code == CURLE_OK, row.end == End::complete || row.cancel_before) << r.library_code;
        // Only a complete run is checked for the whole body.
        if (row.end == End::complete) {
            EXPECT_EQ(body, "hello");
        }
        // A flag raised before the call means no request is made at all, which is why that row
        // expects status 0 and curl's success code.
        if (row.cancel_before) {
            EXPECT_EQ(server.request_count(), 0u);
        }
    }
}

// A closed server's port refuses the connection; the result keeps curl's own code with no status
// and a non-empty error.
TEST(HttpStream, AFailedConnectionCarriesTheLibrarysCode) {
    std::uint16_t port;
    {
        LoopbackHttpServer server;
        port = server.port();
    }
    HttpStreamOptions options;
    options.base_url = "http://127.0.0.1:" + std::to_string(port);
    options.allowed_protocols = "http";
    // Empty callbacks are enough, since the connection never gets as far as using them.
    const HttpStreamResult r = http_get_stream("/x", options, {});
    EXPECT_EQ(end_name(r.end), "failed");
    EXPECT_EQ(r.library_code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
}

// Only digits with surrounding spaces are accepted. Signs, inner spaces, underscores and values
// past what a uint64 holds are refused. An empty text reads as 0, and the largest int64 value is
// accepted.
TEST(HttpStream, ContentLengthTakesPlainDigitsOnly) {
    struct Row {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    const Row rows[] = {
        {"", 0},          {" 42 ", 42},   {"0", 0},       {"9223372036854775807", 9223372036854775807ull},
        {"+5", {}},       {"-1", {}},     {"4x2", {}},    {"4 2", {}},
        {"1_000", {}},    {"99999999999999999999999", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // v starts at 7, so a success row shows that the parser really wrote the value, for
        // example 0 for "".
        std::uint64_t v = 7;
        std::string why;
        EXPECT_EQ(parse_content_length(row.text, v, &why), row.value.has_value());
        if (row.value) {
            EXPECT_EQ(v, *row.value);
        } else {
            EXPECT_NE(why.find("invalid Content-Length"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korvi
