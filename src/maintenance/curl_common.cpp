#include "maintenance/curl_common.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace korvi::curl_common {

Easy new_easy() {
    // curl_global_init is not thread-safe: one flag for every transfer in the process.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok ? Easy(curl_easy_init()) : Easy();
}

bool set_common_options(CURL* c, const std::string& target, char* errbuf, const Limits& limits) {
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM tricks
    if (curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, limits.protocols.c_str()) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, limits.protocols.c_str()) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK)
        return false;
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl_easy_setopt(c, CURLOPT_USERAGENT, limits.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, to_ms(limits.connect_timeout_s));
    // "Less than one byte per second for stall_timeout_s" is curl's form of a per-read time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(limits.stall_timeout_s))));
    return true;
}

long to_ms(double seconds) { return seconds <= 0 ? 0 : static_cast<long>(std::ceil(seconds * 1000.0)); }

std::string error_text(CURLcode rc, const char* errbuf) {
    return errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
}

}  // namespace korvi::curl_common
