#pragma once
// What both libcurl transfers share: one process-wide initialisation, the
// handle's owner, the options every request gets, and the failure text.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace korvi::curl_common {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A new handle, libcurl initialised first (once for the process, from
// whichever thread comes first); null when either fails.
Easy new_easy();

struct Limits {
    const std::string& protocols;  // for the request and every redirect
    long max_redirects;
    const std::string& user_agent;
    double connect_timeout_s;
    double stall_timeout_s;  // longest wait for more data
};

// Target, error buffer (CURL_ERROR_SIZE bytes), no signals, protocols,
// certificate checks, redirects, user agent, connect and stall time-outs.
// False when libcurl cannot take the protocol or certificate limits: such a
// libcurl would fetch over anything, so the caller refuses.
bool set_common_options(CURL* c, const std::string& target, char* errbuf, const Limits& limits);

// Seconds as curl's milliseconds, rounded up; 0 (no limit) for none.
long to_ms(double seconds);

// What a failed transfer reports: curl's own message when it left one.
std::string error_text(CURLcode rc, const char* errbuf);

inline constexpr const char* INIT_FAILED = "HTTP client could not be initialised";
inline constexpr const char* LIMITS_REFUSED = "HTTP client cannot limit protocols or verify certificates";

}  // namespace korvi::curl_common
