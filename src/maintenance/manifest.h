#pragma once
// The update manifest: fetching it, version texts as comparable tuples, and
// the searches for a newer application or firmware release.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shared_state.h"
#include "maintenance/http_client.h"

namespace korvi {

// Non-negative integers of any size, kept as digit strings without leading
// zeros so that a 40-digit segment still compares by value.
struct VersionTuple {
    std::vector<std::string> parts;
    std::strong_ordering operator<=>(const VersionTuple& other) const;
    bool operator==(const VersionTuple& other) const = default;
};

// "vV2.1.1 " -> (2, 1, 1); a segment without leading digits ends the tuple.
VersionTuple _parse_version_tuple(std::optional<std::string_view> ver_str);

// Every version newer than local_tup, oldest first (equal tuples in document
// order). Nothing when a newer entry's changelog cannot be copied (null,
// number, truth value).
std::optional<std::vector<ChangelogEntry>> _newer_version_changelogs(const nlohmann::ordered_json& versions_dict,
                                                                     const VersionTuple& local_tup);

// The manifest object, or nothing on any failure. timeout bounds the connect
// and each wait for data; the options supply base URL and protocols.
std::optional<nlohmann::ordered_json> _fetch_latest_json(const HttpOptions& http, double timeout = 8.0);
// Members one object of the manifest may have; a body with more is refused
// before parsing (the real manifest has a few dozen).
inline constexpr std::size_t MANIFEST_MAX_MEMBERS = 10'000;

// The same from a body, for the fetch and for tests: UTF-8 repaired, then parsed.
std::optional<nlohmann::ordered_json> parse_manifest(std::string_view body);

// A search result; `failed` marks a manifest that could not be read to the end
// (a changelog that cannot be copied), as opposed to "nothing newer".
template <class T>
struct UpdateSearch {
    std::optional<T> found;
    bool failed = false;
};

UpdateSearch<UpdateInfo> _find_app_update(const std::optional<nlohmann::ordered_json>& json_data,
                                          std::string_view local_version = VERSION);
UpdateSearch<FwUpdateInfo> _find_fw_update(const std::optional<nlohmann::ordered_json>& json_data,
                                           std::string_view device_name, std::string_view device_ver_str);

// A text member as the manifest rules read it: falsy values give "".
std::string manifest_text(const nlohmann::ordered_json& object, std::string_view key);

}  // namespace korvi
