/*
 * Reads the update manifest. A fetched body is UTF-8 repaired, shape-checked and parsed into an
 * ordered JSON object, and searches over it pick the versions that are newer than a local version
 * text. Version names become VersionTuple digit strings, compared by length and then by text.
 * newer_versions collects their changelogs oldest first, and the app and firmware searches take
 * the last entry as the offered version and expand the download file name pattern. manifest_text
 * reads falsy members as empty, and UpdateSearch keeps a failed read apart from nothing newer.
 */
#include "maintenance/manifest.h"

#include <algorithm>

#include "util/utf8.h"

namespace korvi {

using nlohmann::ordered_json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Unicode white space, as a text strip removes it (no-break spaces included).
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string strip(std::string_view s) {
    // Decodes to code points so that multi-byte spaces such as U+3000 at either end are trimmed
    // whole, then re-encodes the rest.
    const std::u32string cps = util::utf8_decode(s);
    std::size_t start = 0, end = cps.size();
    while (start < end && is_space(cps[start])) ++start;
    while (end > start && is_space(cps[end - 1])) --end;
    return util::utf8_encode(std::u32string_view(cps).substr(start, end - start));
}

// A member or, when missing, an empty object (the searches' "missing counts as {}").
const ordered_json& member_or_empty(const ordered_json& object, std::string_view key) {
    // The empty object is a function-local static, so the returned reference stays valid after the
    // call.
    static const ordered_json empty = ordered_json::object();
    auto it = object.find(key);
    return it == object.end() ? empty : *it;
}

// Non-text items keep their JSON text: 3 gives "3", and an object gives its dump.
std::string item_text(const ordered_json& item) { return item.is_string() ? item.get<std::string>() : item.dump(); }

// Copies a changelog item by item, the way a generic "list(x)" would: lists by
// item, texts by character, objects by member name. Other kinds cannot be copied.
std::optional<std::vector<std::string>> copy_lines(const ordered_json& entry) {
    std::vector<std::string> lines;
    // A non-object entry, or one without a changelog, copies to an empty list rather than failing.
    if (!entry.is_object()) return lines;
    auto it = entry.find("changelog");
    if (it == entry.end()) return lines;
    const ordered_json& cl = *it;
    if (cl.is_array()) {
        for (const auto& item : cl) lines.push_back(item_text(item));
    } else if (cl.is_string()) {
        const std::string text = cl.get<std::string>();
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::string ch = util::utf8_cut(rest, 1);
            if (ch.empty()) break;
            lines.push_back(ch);
            rest.remove_prefix(ch.size());
        }
    } else if (cl.is_object()) {
        // For an object, only the member names are kept, in document order; the values are
        // dropped.
        for (const auto& [k, v] : cl.items()) lines.push_back(k);
    } else {
        // A null, number or truth value ends in nothing, and the caller then fails the whole
        // search.
        return std::nullopt;
    }
    return lines;
}

std::string strip_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position and the loop would never end.
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // The search resumes after the replacement, so a replacement that contains the pattern is
        // not scanned again.
        pos += to.size();
    }
}

// Deeper than any manifest; the JSON writer and copies recurse per level, so a
// document nested a million deep would overflow the stack of the check worker.
inline constexpr std::size_t MAX_JSON_DEPTH = 1000;

// One pass over the text before parsing: nesting within max_depth and no
// object with more than max_members members (the ordered object looks up
// every key it inserts among those before it, so members cost n² to parse).
// Arrays are not bounded here: their items are appended without a search.
bool shape_within(std::string_view text, std::size_t max_depth, std::size_t max_members) {
    // Per open container: commas seen so far, or npos for an array.
    constexpr std::size_t ARRAY = std::string_view::npos;
    std::vector<std::size_t> open;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // A backslash skips the next character, so an escaped quote does not end the string;
            // brackets and commas inside strings are never counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (open.size() >= max_depth) return false;
            // Objects start at zero commas. Arrays carry ARRAY, so commas directly inside them are
            // not counted, while an object nested in an array counts its own.
            open.push_back(c == '[' ? ARRAY : 0);
        } else if ((c == ']' || c == '}') && !open.empty()) {
            // A closing bracket with nothing open is passed over and left for the parser to
            // reject.
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back() != ARRAY) {
            // n commas separate n + 1 members.
            if (++open.back() >= max_members) return false;
        }
    }
    // Example with max_members 10000: an object of 10000 members has 9999 commas and passes, and
    // one more comma is refused.
    return true;
}

}  // namespace

// Segments compare by digit count first, then as text. This equals numeric order because leading
// zeros are gone: "10" beats "9" on length, and "12" beats "11" on text. When the common parts are
// equal, the longer tuple is newer, so (2,1,0) > (2,1).
std::strong_ordering VersionTuple::operator<=>(const VersionTuple& other) const {
    const std::size_t n = std::min(parts.size(), other.parts.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& a = parts[i];
        const std::string& b = other.parts[i];
        if (a.size() != b.size()) return a.size() <=> b.size();
        if (const int c = a.compare(b); c != 0) return c <=> 0;
    }
    return parts.size() <=> other.parts.size();
}

VersionTuple _parse_version_tuple(std::optional<std::string_view> ver_str) {
    VersionTuple out;
    // A missing text parses like an empty one and gives an empty tuple, which every non-empty
    // tuple exceeds.
    std::string text = strip(ver_str.value_or(std::string_view{}));
    std::size_t lead = 0;
    while (lead < text.size() && (text[lead] == 'V' || text[lead] == 'v')) ++lead;
    std::string_view rest = std::string_view(text).substr(lead);
    for (;;) {
        const std::size_t dot = rest.find('.');
        const std::string_view seg = rest.substr(0, dot);
        // Only a segment's leading digits count, and parsing goes on after its dot: "2.1rc.5"
        // gives (2, 1, 5), while "2.x.5" stops at (2).
        if (seg.empty() || !is_digit(seg.front())) break;
        std::size_t end = 0;
        while (end < seg.size() && is_digit(seg[end])) ++end;
        std::string_view digits = seg.substr(0, end);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        out.parts.emplace_back(digits);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return out;
}

std::optional<std::vector<ChangelogEntry>> _newer_version_changelogs(const ordered_json& versions_dict,
                                                                     const VersionTuple& local_tup) {
    struct Kept {
        ChangelogEntry entry;
        VersionTuple tuple;
    };
    std::vector<Kept> kept;
    // A versions value that is not an object means nothing newer, not a failure.
    if (!versions_dict.is_object()) return std::vector<ChangelogEntry>{};
    for (const auto& [name, entry] : versions_dict.items()) {
        VersionTuple tup = _parse_version_tuple(name);
        // Older and equal versions are skipped before their changelogs are copied, so a bad
        // changelog among them cannot fail the search.
        if (!(tup > local_tup)) continue;
        auto lines = copy_lines(entry);
        if (!lines) return std::nullopt;
        kept.push_back({ChangelogEntry{name, std::move(*lines)}, std::move(tup)});
    }
    // The sort is stable, so equal tuples such as "2.0" and "v2.0" keep document order, and the
    // newest ends up last.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.tuple < b.tuple; });
    std::vector<ChangelogEntry> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back(std::move(k.entry));
    return out;
}

std::string manifest_text(const ordered_json& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end()) return {};
    const ordered_json& v = *it;
    if (v.is_null()) return {};
    // Falsy values read as empty: true gives "True" and false gives "". 0 and 0.0 give "", while 5
    // gives "5". Other non-empty values give their JSON text.
    if (v.is_boolean()) return v.get<bool>() ? "True" : "";
    if (v.is_number_integer() || v.is_number_unsigned()) return v == 0 ? "" : v.dump();
    if (v.is_number_float()) return v.get<double>() == 0.0 ? "" : v.dump();
    if (v.is_string()) return v.get<std::string>();
    if (v.empty()) return {};  // [] and {}
    return v.dump();
}

std::optional<ordered_json> parse_manifest(std::string_view body) {
    try {
        // Invalid UTF-8 is repaired before the shape check, so both passes see the same text.
        const std::string text = util::utf8_sanitize(body);
        if (!shape_within(text, MAX_JSON_DEPTH, MANIFEST_MAX_MEMBERS)) return std::nullopt;
        // Parse errors mark the result as discarded instead of throwing; the catch still covers
        // other throws, such as an allocation failure.
        ordered_json doc = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
        return doc;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ordered_json> _fetch_latest_json(const HttpOptions& http, double timeout) {
    HttpOptions opts = http;
    // The timeout replaces the connect and stall limits, while the total limit is only raised to
    // it, never lowered. With 8 s, a total of 30 stays 30 and a total of 5 becomes 8.
    opts.connect_timeout_s = timeout;
    opts.stall_timeout_s = timeout;
    opts.total_timeout_s = std::max(opts.total_timeout_s, timeout);
    const HttpResult r = http_get(LATEST_JSON_PATH, opts);
    if (!r.ok) return std::nullopt;
    return parse_manifest(std::string_view(reinterpret_cast<const char*>(r.body.data()), r.body.size()));
}

namespace {

// The change lines of the versions an app or firmware family lists that are
// newer than `local`, oldest first: nothing when it lists none or none is
// newer, failed when its versions cannot be read.
UpdateSearch<std::vector<ChangelogEntry>> newer_versions(const ordered_json& entry, std::string_view local) {
    const ordered_json& versions = member_or_empty(entry, "versions");
    // Missing, non-object or empty versions give an empty result with failed false.
    if (!versions.is_object() || versions.empty()) return {};
    auto changelog = _newer_version_changelogs(versions, _parse_version_tuple(local));
    // A changelog that cannot be copied is reported as failed rather than as nothing newer.
    if (!changelog) return {std::nullopt, true};
    if (changelog->empty()) return {};
    return {std::move(changelog), false};
}

// Where an entry's downloads lie and its file name pattern, when it gives both.
struct DownloadParts {
    std::string base;  // without trailing slashes
    std::string name;
};
std::optional<DownloadParts> download_parts(const ordered_json& entry) {
    DownloadParts parts{strip_trailing_slashes(manifest_text(entry, "download_base_url")),
                        manifest_text(entry, "filename_format")};
    if (parts.base.empty() || parts.name.empty()) return std::nullopt;
    return parts;
}

}  // namespace

UpdateSearch<UpdateInfo> _find_app_update(const std::optional<ordered_json>& json_data, std::string_view local_version) {
    if (!json_data || !json_data->is_object()) return {};
    const ordered_json& apps = member_or_empty(*json_data, "apps");
    static const ordered_json no_app = ordered_json::object();
    const ordered_json& app = apps.is_object() ? member_or_empty(apps, "korvi") : no_app;
    if (!app.is_object()) return {};
    auto newer = newer_versions(app, local_version);
    // When nothing newer was found, the failure flag is passed through.
    if (!newer.found) return {std::nullopt, newer.failed};
    UpdateInfo info;
    // The list is oldest first, so its last entry is the newest version offered.
    info.version = newer.found->back().version;
    info.url = manifest_text(app, "page_url");
    // download_url stays empty unless both the base and the name pattern are non-empty. For
    // example, base "dl/" and pattern "app-{version}.zip" with version 2.1 give "dl/app-2.1.zip".
    if (auto download = download_parts(app)) {
        replace_all(download->name, "{version}", info.version);
        info.download_url = download->base + "/" + download->name;
    }
    info.changelog = std::move(*newer.found);
    return {std::move(info), false};
}

UpdateSearch<FwUpdateInfo> _find_fw_update(const std::optional<ordered_json>& json_data, std::string_view device_name,
                                           std::string_view device_ver_str) {
    if (!json_data || !json_data->is_object() || device_name.empty() || device_ver_str.empty()) return {};
    const ordered_json& devices = member_or_empty(*json_data, "devices");
    const ordered_json& families = member_or_empty(*json_data, "firmware_families");
    if (!devices.is_object() || !families.is_object()) return {};
    const ordered_json* device = nullptr;
    std::string device_id;
    // The first device in document order whose name text equals device_name exactly is taken;
    // non-object entries and non-text names are skipped.
    for (const auto& [id, entry] : devices.items()) {
        if (!entry.is_object()) continue;
        auto name = entry.find("name");
        if (name == entry.end() || !name->is_string() || name->get<std::string>() != device_name) continue;
        device = &entry;
        device_id = id;
        break;
    }
    if (!device) return {};
    const std::string family_id = manifest_text(*device, "family_id");
    auto fam_it = families.find(family_id);
    if (fam_it == families.end() || !fam_it->is_object()) return {};
    const ordered_json& family = *fam_it;
    auto newer = newer_versions(family, device_ver_str);
    if (!newer.found) return {std::nullopt, newer.failed};
    FwUpdateInfo info;
    info.device = std::string(device_name);
    info.version = newer.found->back().version;
    info.page_url = manifest_text(family, "page_url");
    auto download = download_parts(family);
    // The firmware URL is built only when the download parts are given and the device key is
    // non-empty. Otherwise info.url stays empty while the update is still reported.
    if (download && !device_id.empty()) {
        std::string& name = download->name;
        replace_all(name, "{version}", info.version);
        replace_all(name, "{family_id}", family_id);
        replace_all(name, "{device_id}", device_id);
        // Leading slashes left after the substitutions are dropped, so exactly one slash joins
        // base and name: base "fw" and name "/a.bin" give "fw/a.bin".
        std::size_t lead = 0;
        while (lead < name.size() && name[lead] == '/') ++lead;
        info.url = download->base + "/" + name.substr(lead);
    }
    info.changelog = std::move(*newer.found);
    return {std::move(info), false};
}

}  // namespace korvi
