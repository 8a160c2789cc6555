// libcurl backend of http_get_stream. The headers of each response are read
// here, so that the announced size is judged before any of the body arrives.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "maintenance/curl_common.h"
#include "maintenance/http_client.h"
#include "maintenance/http_stream.h"
#include "util/text.h"

namespace korvi {

namespace {

struct Transfer {
    CURL* curl = nullptr;
    const HttpStreamOptions* options = nullptr;
    const HttpStreamCallbacks* callbacks = nullptr;
    std::optional<std::string> content_length;  // of the response whose headers are arriving
    bool started = false;                       // on_start ran for the final response
    bool stopped = false;
    std::string error;  // our own reason for stopping
    std::uint64_t received = 0;
};

bool iequals_prefix(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The end of a response's headers: decide about the body before it comes.
bool headers_done(Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) return true;  // curl follows it; the next headers decide
    if (status < 200 || status > 299) {
        t.error = "HTTP error " + std::to_string(status);
        return false;
    }
    std::uint64_t announced = 0;
    std::string why;
    if (t.content_length && !parse_content_length(*t.content_length, announced, &why)) {
        t.error = why;
        return false;
    }
    if (announced > t.options->max_body) {
        t.error = "archive too large (" + std::to_string(announced) + " bytes, at most " +
                  std::to_string(t.options->max_body) + ")";
        return false;
    }
    t.started = true;
    if (t.callbacks->on_start && !t.callbacks->on_start(announced)) {
        t.stopped = true;
        return false;
    }
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t->content_length.reset();  // a new response (after a redirect or a 100)
        return n;
    }
    if (util::ascii_strip(line).empty()) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) return n;
        return headers_done(*t) ? n : 0;
    }
    if (iequals_prefix(line, "content-length:"))
        t->content_length = std::string(util::ascii_strip(line.substr(std::string_view("content-length:").size())));
    return n;
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t->started) {  // headers without their blank line never happen; be safe anyway
        t->error = "response without headers";
        return 0;
    }
    if (t->options->cancel && t->options->cancel->load()) return 0;
    if (n > t->options->max_body - std::min(t->received, t->options->max_body)) {
        t->error = "archive too large (more than " + std::to_string(t->options->max_body) + " bytes)";
        return 0;
    }
    t->received += n;
    if (t->callbacks->on_chunk &&
        !t->callbacks->on_chunk(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) {
        t->stopped = true;
        return 0;
    }
    return n;
}

// curl calls this about once a second even while nothing arrives, and while it connects.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<const Transfer*>(user);
    return t->options->cancel && t->options->cancel->load() ? 1 : 0;
}

}  // namespace

bool parse_content_length(std::string_view value, std::uint64_t& out, std::string* error) {
    value = util::ascii_strip(value);
    out = 0;
    if (value.empty()) return true;
    std::uint64_t v = 0;
    for (const char c : value) {
        if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) {
            if (error) *error = "invalid Content-Length: '" + std::string(value.substr(0, 40)) + "'";
            return false;
        }
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = v;
    return true;
}

HttpStreamResult http_get_stream(std::string_view url, const HttpStreamOptions& options,
                                 const HttpStreamCallbacks& callbacks) {
    HttpStreamResult result;
    try {
        curl_common::Easy curl = curl_common::new_easy();
        if (!curl) {
            result.error = curl_common::INIT_FAILED;
            return result;
        }
        if (options.cancel && options.cancel->load()) {
            result.cancelled = true;
            result.error = "cancelled";
            return result;
        }
        HttpOptions base;
        base.base_url = options.base_url;
        const std::string target = resolve_url(url, base);
        Transfer t;
        t.curl = curl.get();
        t.options = &options;
        t.callbacks = &callbacks;
        char errbuf[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        const curl_common::Limits limits{options.allowed_protocols, options.max_redirects, options.user_agent,
                                         options.connect_timeout_s, options.stall_timeout_s};
        if (!curl_common::set_common_options(c, target, errbuf, limits)) {
            result.error = curl_common::LIMITS_REFUSED;
            return result;
        }
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(std::max<std::size_t>(1024, options.read_size)));
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

        const CURLcode rc = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        result.received = t.received;
        result.stopped = t.stopped;
        const bool cancelled = options.cancel && options.cancel->load();
        if (rc == CURLE_OK && !t.started && t.error.empty()) {
            // A body-less success still gets its start (an empty archive is the caller's to judge).
            if (!headers_done(t) && t.error.empty()) t.error = "stopped";
        }
        if (cancelled && (rc != CURLE_OK || !t.error.empty())) {
            result.cancelled = true;
            result.error = "cancelled";
            return result;
        }
        if (!t.error.empty()) {
            result.error = t.error;
            return result;
        }
        if (t.stopped) {
            result.error = "stopped";
            return result;
        }
        if (rc != CURLE_OK) {
            result.error = curl_common::error_text(rc, errbuf);
            return result;
        }
        if (result.status < 200 || result.status > 299) {
            result.error = "HTTP error " + std::to_string(result.status);
            return result;
        }
        result.ok = true;
        return result;
    } catch (const std::exception& e) {
        result = HttpStreamResult{};
        result.error = e.what();
        return result;
    } catch (...) {
        result = HttpStreamResult{};
        result.error = "unknown error";
        return result;
    }
}

}  // namespace korvi
