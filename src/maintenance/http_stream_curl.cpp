// libcurl backend of http_get_stream. The headers of each response are read
// here, so that the announced size is judged before any of the body arrives.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "maintenance/curl_common.h"
#include "maintenance/http_stream.h"
#include "util/numeric.h"
#include "util/text.h"

namespace korvi {

namespace {

using End = HttpStreamEnd;

// State shared by on_header and on_body through the same pointer. It lives on http_get_stream's
// stack, which outlasts perform.
struct Transfer {
    CURL* curl = nullptr;
    const HttpStreamOptions* options = nullptr;
    const HttpStreamCallbacks* callbacks = nullptr;
    std::optional<std::string> content_length;  // of the response whose headers are arriving
    bool started = false;                       // on_start ran for the final response
    // Set when our own callbacks end the transfer, with the reason.
    std::optional<End> end;
    std::string error;
    std::uint64_t received = 0;

    // False: what the header check answers to end the transfer.
    bool stop(End why, std::string text) {
        end = why;
        error = std::move(text);
        return false;
    }
};

// An ASCII case-insensitive prefix test, so "Content-Length:" and "CONTENT-LENGTH:" both match.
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
    if (!curl_common::success_status(status)) return t.stop(End::http_error, curl_common::status_error(status));
    std::uint64_t announced = 0;
    std::string why;
    // A missing header counts as 0 announced, and "-1" is refused. An announced 300 MiB against
    // the default 256 MiB cap is refused before any body byte arrives.
    if (t.content_length && !parse_content_length(*t.content_length, announced, &why))
        return t.stop(End::refused, why);
    if (announced > t.options->max_body) {
        return t.stop(End::refused, "archive too large (" + std::to_string(announced) + " bytes, at most " +
                                        std::to_string(t.options->max_body) + ")");
    }
    // started is set before on_start runs, and on_body accepts data only after this point. If
    // on_start answers false, stop ends the transfer anyway.
    t.started = true;
    if (t.callbacks->on_start && !t.callbacks->on_start(announced)) return t.stop(End::stopped, "stopped");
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
    // A blank line ends one response's headers. Interim 1xx responses such as 100 Continue are
    // passed over; otherwise answering 0 makes curl abort the transfer, after stop has recorded
    // why.
    if (util::ascii_strip(line).empty()) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) return n;
        return headers_done(*t) ? n : 0;
    }
    // The value is stripped of spaces, and a repeated header replaces the earlier value.
    if (iequals_prefix(line, "content-length:"))
        t->content_length = std::string(util::ascii_strip(line.substr(std::string_view("content-length:").size())));
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Headers without their blank line never happen; be safe anyway.
    if (!t->started) {
        t->stop(End::refused, "response without headers");
        return 0;
    }
    // A raised cancel flag stops the transfer at the next piece without recording an end;
    // http_get_stream reads the flag afterwards.
    if (t->options->cancel && t->options->cancel->load()) return 0;
    // min keeps the room left from wrapping. With the 256 MiB cap and 100 bytes of room, a
    // 131072-byte piece is refused.
    if (n > t->options->max_body - std::min(t->received, t->options->max_body)) {
        t->stop(End::refused, "archive too large (more than " + std::to_string(t->options->max_body) + " bytes)");
        return 0;
    }
    // received grows before on_chunk sees the piece, so a piece the callback rejects is still
    // counted.
    t->received += n;
    if (t->callbacks->on_chunk &&
        !t->callbacks->on_chunk(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) {
        t->stop(End::stopped, "stopped");
        return 0;
    }
    return n;
}

HttpStreamResult ended(End end, int library_code, std::string error) {
    HttpStreamResult r;
    r.end = end;
    r.library_code = library_code;
    r.error = std::move(error);
    return r;
}

}  // namespace

bool parse_content_length(std::string_view value, std::uint64_t& out, std::string* error) {
    value = util::ascii_strip(value);
    out = 0;
    // An empty value, or one of spaces only, is accepted as no size.
    if (value.empty()) return true;
    // Digits only: the shared reader would take a sign too.
    const auto digits = value.front() >= '0' && value.front() <= '9' ? util::parse_decimal_digits(value) : std::nullopt;
    if (!digits || digits->saturated) {
        if (error) *error = "invalid Content-Length: '" + std::string(value.substr(0, 40)) + "'";
        return false;
    }
    out = static_cast<std::uint64_t>(digits->value);
    return true;
}

HttpStreamResult http_get_stream(std::string_view url, const HttpStreamOptions& options,
                                 const HttpStreamCallbacks& callbacks) {
    return curl_common::guarded<HttpStreamResult>([&] {
        curl_common::Request request;
        const curl_common::Limits limits{options.base_url,         options.allowed_protocols,
                                         options.max_redirects,    options.user_agent,
                                         options.connect_timeout_s, options.stall_timeout_s};
        if (const auto refused = request.open(url, limits, options.cancel)) {
            const bool cancelled = refused->kind == curl_common::SetupFailure::Kind::cancelled;
            return ended(cancelled ? End::cancelled : End::failed, refused->code, refused->text);
        }
        Transfer t;
        t.curl = request.get();
        t.options = &options;
        t.callbacks = &callbacks;
        CURL* c = request.get();
        // Values below 1024 are raised to 1024.
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(std::max<std::size_t>(1024, options.read_size)));
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        request.watch_cancel(options.cancel);

        const curl_common::Performed done = request.perform();
        // A body-less success still gets its start (an empty archive is the caller's to judge).
        if (done.code == CURLE_OK && !t.started && !t.end) headers_done(t);
        HttpStreamResult result;
        // The answer of the late headers_done call is not needed, because any stop it makes lands
        // in t.end. Order of precedence: a raised flag counts only when the transfer ended early
        // (a curl error or our own stop), so a finished transfer with a late flag is complete.
        // Next comes our own recorded reason, which beats curl's write error, then curl's failure,
        // then a non-2xx status.
        const bool cancelled = options.cancel && options.cancel->load();
        if (cancelled && (done.code != CURLE_OK || t.end))
            result = ended(End::cancelled, done.code, "cancelled");
        else if (t.end)
            result = ended(*t.end, done.code, t.error);
        else if (done.code != CURLE_OK)
            result = ended(End::failed, done.code, request.error_text(done.code));
        else if (!curl_common::success_status(done.status))
            result = ended(End::http_error, done.code, curl_common::status_error(done.status));
        else
            result = ended(End::complete, done.code, {});
        // status and received are set for every outcome, failures included.
        result.status = done.status;
        result.received = t.received;
        return result;
    });
}

}  // namespace korvi
