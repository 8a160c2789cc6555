#pragma once
// A manifest with one application and four versions, for the parser's tests
// and the fetch over the loopback server alike.
namespace korvi::testing {

inline constexpr const char* APP_MANIFEST = R"({
  "apps": {"korvi": {
    "page_url": "https://site.example/korvi",
    "download_base_url": "https://dl.example/files///",
    "filename_format": "Korvi-{version}-{version}.zip",
    "versions": {"2.0.0": {}, "V2.1.1": {}, "2.2.0": {"changelog": ["x"]}, "V2.3.0": {"changelog": ["y"]}}
  }}
})";

}  // namespace korvi::testing
