#pragma once
// Addresses on the maker's web site, all derived from MAKER_SITE so that one
// constant (and in tests one base URL) moves them together.
#include <string>

#include "app/constants.h"

namespace korvi {

inline constexpr std::string_view PRODUCT_PAGE_PATH = "/korvi";
inline constexpr std::string_view EXAMPLE_SKINS_PATH = "/assets/files/korvi_example_skins.zip";

inline std::string site_url(std::string_view base, std::string_view path) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base) + std::string(path);
}

// The manifest address; its path ends in korvi_latest.json. The fetch asks for
// LATEST_JSON_PATH relative to HttpOptions::base_url, which defaults to MAKER_SITE.
inline const std::string LATEST_JSON_URL = site_url(MAKER_SITE, LATEST_JSON_PATH);
inline std::string product_page_url(std::string_view base = MAKER_SITE) { return site_url(base, PRODUCT_PAGE_PATH); }
// The product page: the About dialog's link, and what an empty link opens.
inline const std::string PRODUCT_PAGE_URL = product_page_url();
inline std::string example_skins_url(std::string_view base = MAKER_SITE) { return site_url(base, EXAMPLE_SKINS_PATH); }

}  // namespace korvi
