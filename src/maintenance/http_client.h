#pragma once
// The HTTP(S) GET of Korvi: one request, the whole body in memory. Every limit
// is an option so that a slow or hostile server cannot hang a worker or fill
// memory, and so that tests can talk plain http to a loopback server.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/constants.h"

namespace korvi {

struct HttpOptions {
    // A URL beginning with "/" is taken relative to this (scheme and host).
    std::string base_url = std::string(MAKER_SITE);
    // Comma-separated scheme list for the request and for every redirect.
    std::string allowed_protocols = "https";
    std::string user_agent = "Korvi/" + std::string(VERSION);
    double connect_timeout_s = 8.0;
    double stall_timeout_s = 8.0;   // longest wait for more data
    double total_timeout_s = 60.0;  // the whole exchange, however the server drips
    std::size_t max_body = 4u << 20;
    long max_redirects = 5;
    // When given, raising it ends the transfer within about a second (the
    // owner of a worker is shutting down); the flag must outlive the call.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
    bool ok = false;
    long status = 0;  // the final response's status, 0 when none came
    std::vector<std::uint8_t> body;
    std::string error;  // readable reason when !ok
};

// Absolute URLs are used as they are; "/path" is joined to options.base_url.
std::string resolve_url(std::string_view url, const HttpOptions& options);

// GET with certificate verification; only a 2xx final status counts as success.
// Never throws.
HttpResult http_get(std::string_view url, const HttpOptions& options);

}  // namespace korvi
