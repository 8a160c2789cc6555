// libcurl backend of http_get: certificate checks on, protocols and redirects
// limited to the options, body capped while it arrives.
#include <curl/curl.h>

#include "maintenance/curl_common.h"
#include "maintenance/http_client.h"

namespace korvi {

namespace {

// on_data appends straight into result.body, up to max_body bytes. overflow tells a cap hit apart
// from other write errors once curl has returned.
struct Sink {
    std::vector<std::uint8_t>* body;
    std::size_t max_body;
    bool overflow = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // Compares against the room left instead of adding, so the sum cannot wrap. With a 4 MiB cap
    // and 10 bytes of room, a 16-byte piece sets overflow and nothing of it is kept.
    if (n > sink->max_body - sink->body->size()) {
        sink->overflow = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body->insert(sink->body->end(), data, data + n);
    return n;
}

}  // namespace

std::string resolve_url(std::string_view url, const HttpOptions& options) {
    return curl_common::join_url(url, options.base_url);
}

HttpResult http_get(std::string_view url, const HttpOptions& options) {
    return curl_common::guarded<HttpResult>([&] {
        HttpResult result;
        curl_common::Request request;
        const curl_common::Limits limits{options.base_url,         options.allowed_protocols,
                                         options.max_redirects,    options.user_agent,
                                         options.connect_timeout_s, options.stall_timeout_s};
        if (const auto refused = request.open(url, limits, options.cancel)) {
            result.error = refused->text;
            return result;
        }
        Sink sink{&result.body, options.max_body};
        CURL* c = request.get();
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, curl_common::to_ms(options.total_timeout_s));
        // An announced size above max_body fails before the body is read; on_data catches bodies
        // that announce no size or grow past it.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // Set up after open, which already refuses a flag that is raised.
        request.watch_cancel(options.cancel);

        const curl_common::Performed done = request.perform();
        result.status = done.status;
        if (done.code != CURLE_OK) {
            // The abort code is tested first, so an abort from the cancel watch is reported as
            // cancelled whatever the sink saw.
            if (done.code == CURLE_ABORTED_BY_CALLBACK)
                result.error = "cancelled";
            else if (sink.overflow || done.code == CURLE_FILESIZE_EXCEEDED)
                result.error = "response larger than " + std::to_string(options.max_body) + " bytes";
            else
                result.error = request.error_text(done.code);
            // No partial body is returned with an error, while status keeps whatever final status
            // came.
            result.body.clear();
            return result;
        }
        // A transfer that ended normally but with, say, 404 keeps status 404, gets status_error's
        // text and has its body emptied.
        if (!curl_common::success_status(result.status)) {
            result.error = curl_common::status_error(result.status);
            result.body.clear();
            return result;
        }
        result.ok = true;
        return result;
    });
}

}  // namespace korvi
