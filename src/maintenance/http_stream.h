#pragma once
// A streaming HTTP(S) GET: the body is handed over piece by piece instead of
// being collected, for downloads too large to hold twice. Limits, certificate
// checks and the cancel flag work as in http_get.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/constants.h"

namespace korvi {

struct HttpStreamOptions {
    // A URL beginning with "/" is taken relative to this (scheme and host).
    std::string base_url = std::string(MAKER_SITE);
    std::string allowed_protocols = "https";  // for the request and every redirect
    std::string user_agent = "Korvi/" + std::string(VERSION);
    double connect_timeout_s = 30.0;
    double stall_timeout_s = 30.0;  // longest wait for more data
    long max_redirects = 5;
    // A larger announced size fails before the body is read; a body that grows
    // past it without an announcement fails when it does.
    std::uint64_t max_body = 256ull << 20;
    std::size_t read_size = 131072;  // largest piece handed to on_chunk
    // Raising it ends the transfer within about a second; must outlive the call.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpStreamCallbacks {
    // Once, when the final response's headers are in and it is a success:
    // the announced Content-Length, 0 when there is none. False stops.
    std::function<bool(std::uint64_t announced)> on_start;
    // Each piece of the body in order. False stops.
    std::function<bool(std::span<const std::uint8_t> piece)> on_chunk;
};

// How a streamed GET ended; exactly one of these.
enum class HttpStreamEnd {
    complete,    // a 2xx final response, read to its end
    cancelled,   // the cancel flag was raised
    stopped,     // a callback answered false
    http_error,  // the final status was not 2xx
    refused,     // the response broke a limit: too large, an unreadable Content-Length, a body without headers
    failed,      // the transfer failed (connection, TLS, time-out) or could not be set up
};

struct HttpStreamResult {
    HttpStreamEnd end = HttpStreamEnd::failed;
    int library_code = 0;    // libcurl's CURLcode for the transfer (0 when it had none or succeeded)
    long status = 0;         // the final response's status, 0 when none came
    std::uint64_t received = 0;
    std::string error;  // readable reason, empty when complete
};

// The announced size as a header value gives it: empty counts as none (0); a
// value that is not a plain decimal integer is an error (text in *error).
bool parse_content_length(std::string_view value, std::uint64_t& out, std::string* error);

// Never throws. Only a 2xx final status counts as success.
HttpStreamResult http_get_stream(std::string_view url, const HttpStreamOptions& options,
                                 const HttpStreamCallbacks& callbacks);

}  // namespace korvi
