// libcurl backend of http_get: certificate checks on, protocols and redirects
// limited to the options, body capped while it arrives.
#include <curl/curl.h>

#include <memory>

#include "maintenance/curl_common.h"
#include "maintenance/http_client.h"

namespace korvi {

namespace {

struct Sink {
    std::vector<std::uint8_t>* body;
    std::size_t max_body;
    bool overflow = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (n > sink->max_body - sink->body->size()) {
        sink->overflow = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body->insert(sink->body->end(), data, data + n);
    return n;
}

// curl calls this about once a second even while nothing arrives, and while it
// connects; a non-zero answer aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel->load() ? 1 : 0;
}

}  // namespace

std::string resolve_url(std::string_view url, const HttpOptions& options) {
    if (!url.starts_with('/')) return std::string(url);
    std::string_view base = options.base_url;
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + std::string(url);
}

HttpResult http_get(std::string_view url, const HttpOptions& options) {
    HttpResult result;
    try {
        curl_common::Easy curl = curl_common::new_easy();
        if (!curl) {
            result.error = curl_common::INIT_FAILED;
            return result;
        }
        if (options.cancel && options.cancel->load()) {
            result.error = "cancelled";
            return result;
        }
        const std::string target = resolve_url(url, options);
        Sink sink{&result.body, options.max_body};
        char errbuf[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        const curl_common::Limits limits{options.allowed_protocols, options.max_redirects, options.user_agent,
                                         options.connect_timeout_s, options.stall_timeout_s};
        if (!curl_common::set_common_options(c, target, errbuf, limits)) {
            result.error = curl_common::LIMITS_REFUSED;
            return result;
        }
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, curl_common::to_ms(options.total_timeout_s));
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        if (options.cancel) {
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        }

        const CURLcode rc = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        if (rc != CURLE_OK) {
            if (rc == CURLE_ABORTED_BY_CALLBACK)
                result.error = "cancelled";
            else if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED)
                result.error = "response larger than " + std::to_string(options.max_body) + " bytes";
            else
                result.error = curl_common::error_text(rc, errbuf);
            result.body.clear();
            return result;
        }
        if (result.status < 200 || result.status > 299) {
            result.error = "HTTP error " + std::to_string(result.status);
            result.body.clear();
            return result;
        }
        result.ok = true;
        return result;
    } catch (const std::exception& e) {
        result = HttpResult{};
        result.error = e.what();
        return result;
    } catch (...) {
        result = HttpResult{};
        result.error = "unknown error";
        return result;
    }
}

}  // namespace korvi
