// The update manifest is outside input: any body must parse or be refused,
// and both searches must finish without crashing on whatever it holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "maintenance/fw_download.h"
#include "maintenance/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto manifest = korvi::parse_manifest(text);
    (void)korvi::_find_app_update(manifest);
    (void)korvi::_find_fw_update(manifest, "Korvi Box", "1.0.0");
    (void)korvi::_parse_version_tuple(text);
    (void)korvi::firmware_file_name(text);
    return 0;
}
