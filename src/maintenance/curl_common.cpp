/*
 * Wraps libcurl easy handles for worker-thread transfers. new_easy runs the process-wide init once
 * and makes a handle. Request::open builds the URL from limits.base_url and sets protocols, TLS
 * verification, redirects and time-outs. watch_cancel, called after open, routes an atomic flag
 * through the progress callback. perform then runs the transfer and reads the response code, and
 * error_text reads libcurl's error buffer, falling back to curl_easy_strerror.
 */
#include "maintenance/curl_common.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace korvi::curl_common {

namespace {

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    // libcurl calls this during the transfer, so setting the flag stops it at the next call.
    return cancel->load() ? 1 : 0;  // non-zero aborts the transfer
}

}  // namespace

Easy new_easy() {
    // curl_global_init is not thread-safe: one flag for every transfer in the process.
    static std::once_flag once;
    static bool ok = false;
    // If global init fails, every later call returns an empty Easy, since the once_flag never
    // retries.
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok ? Easy(curl_easy_init()) : Easy();
}

std::string join_url(std::string_view url, std::string_view base_url) {
    if (!url.starts_with('/')) return std::string(url);
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    return std::string(base_url) + std::string(url);
}

std::optional<SetupFailure> Request::open(std::string_view url, const Limits& limits,
                                          const std::atomic<bool>* cancel) {
    using Kind = SetupFailure::Kind;
    easy_ = new_easy();
    // Each open makes a fresh handle, replacing any earlier one held by easy_.
    if (!easy_) return SetupFailure{Kind::init, CURLE_FAILED_INIT, INIT_FAILED};
    if (cancel && cancel->load()) return SetupFailure{Kind::cancelled, CURLE_OK, "cancelled"};
    CURL* c = easy_.get();
    const std::string target = join_url(url, limits.base_url);
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());  // curl copies the text
    // errbuf_ is a member, so the buffer curl writes into lives as long as the handle.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM tricks
    CURLcode rc = curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, limits.protocols.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, limits.protocols.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Any failure of the protocol or TLS options aborts the setup; the other options' results are
    // not checked.
    if (rc != CURLE_OK) return SetupFailure{Kind::limits, rc, LIMITS_REFUSED};
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl_easy_setopt(c, CURLOPT_USERAGENT, limits.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, to_ms(limits.connect_timeout_s));
    // "Less than one byte per second for stall_timeout_s" is curl's form of a per-read time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up and at least 1: 0.2 gives 1 second, and 2.5 gives 3.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(limits.stall_timeout_s))));
    return std::nullopt;
}

void Request::watch_cancel(const std::atomic<bool>* cancel) {
    if (!cancel) return;
    CURL* c = easy_.get();
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    // The const_cast exists only because curl takes void*; on_progress only loads the flag.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    // The transfer-info callback is called only with progress turned on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

Performed Request::perform() {
    Performed done;
    done.code = curl_easy_perform(easy_.get());
    // status stays as libcurl reports it, which is 0 when no response arrived.
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &done.status);
    return done;
}

std::string Request::error_text(CURLcode rc) const {
    // A non-empty buffer means curl wrote its own message for this transfer, which is more
    // specific than the code's generic text.
    return errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(rc));
}

std::string status_error(long status) { return "HTTP error " + std::to_string(status); }

// Rounds up: 1.5 gives 1500 and 0.0001 gives 1, while zero or negative gives 0.
long to_ms(double seconds) { return seconds <= 0 ? 0 : static_cast<long>(std::ceil(seconds * 1000.0)); }

}  // namespace korvi::curl_common
