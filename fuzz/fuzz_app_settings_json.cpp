// Feeds arbitrary bytes to the settings file reader and every per-key
// normaliser; whatever parses must write out and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings.h"
#include "app/settings_json.h"
#include "app/settings_normalize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvi;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_settings_json(text);
    if (!parsed) return 0;
    const std::string once = dump_settings_json(*parsed, "\n");
    const auto again = parse_settings_json(once);
    if (!again || dump_settings_json(*again, "\n") != once) std::abort();
    for (const auto& [key, def] : DEFAULTS().items()) {
        (void)def;
        (void)_normalize_value(key, *parsed, PathFlavor::posix);
        (void)_normalize_value(key, *parsed, PathFlavor::windows);
    }
    return 0;
}
