#pragma once
// What both libcurl transfers share: one process-wide initialisation, the
// request's handle with the options every request gets, the status check, and
// how a transfer's failure is told.
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvi::curl_common {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A new handle, libcurl initialised first (once for the process, from
// whichever thread comes first); null when either fails.
Easy new_easy();

struct Limits {
    const std::string& base_url;   // a URL beginning with "/" is joined to it
    const std::string& protocols;  // for the request and every redirect
    long max_redirects;
    const std::string& user_agent;
    double connect_timeout_s;
    double stall_timeout_s;  // longest wait for more data
};

// Absolute URLs are used as they are; "/path" is joined to base_url.
std::string join_url(std::string_view url, std::string_view base_url);

// Why a request never started.
struct SetupFailure {
    enum class Kind { init, cancelled, limits } kind;
    CURLcode code = CURLE_OK;  // libcurl's answer, when it gave one
    std::string text;
};

struct Performed {
    CURLcode code = CURLE_OK;
    long status = 0;  // the final response's status, 0 when none came
};

// One GET: the handle and its error buffer. It stays where it was made, as
// curl keeps the buffer's address.
class Request {
public:
    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Handle, then the cancel flag (already raised: nothing is sent), then the
    // target, no signals, protocols, certificate checks, redirects, user agent,
    // connect and stall time-outs. A libcurl that cannot take the protocol or
    // certificate limits would fetch over anything, so that refuses too.
    std::optional<SetupFailure> open(std::string_view url, const Limits& limits, const std::atomic<bool>* cancel);
    CURL* get() const { return easy_.get(); }
    // Raising the flag (when given; it must outlive the transfer) ends the
    // transfer within about a second: curl asks that often, also while it
    // connects or nothing arrives.
    void watch_cancel(const std::atomic<bool>* cancel);
    Performed perform();
    // What a failed transfer reports: curl's own message when it left one.
    std::string error_text(CURLcode rc) const;

private:
    Easy easy_;
    char errbuf_[CURL_ERROR_SIZE] = {};
};

// Only a 2xx final status counts as success; the text for one that is not.
inline bool success_status(long status) { return status >= 200 && status <= 299; }
std::string status_error(long status);

// Seconds as curl's milliseconds, rounded up; 0 (no limit) for none.
long to_ms(double seconds);

// Runs body; an exception ends it as a fresh Result with the exception's text,
// so no transfer throws.
template <class Result, class Body>
Result guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        Result failed{};
        failed.error = e.what();
        return failed;
    } catch (...) {
        Result failed{};
        failed.error = "unknown error";
        return failed;
    }
}

inline constexpr const char* INIT_FAILED = "HTTP client could not be initialised";
inline constexpr const char* LIMITS_REFUSED = "HTTP client cannot limit protocols or verify certificates";

}  // namespace korvi::curl_common
