// The device's text replies: the menu combination and the type counts.
// Neither parser may fail on any bytes; what they accept must survive a
// format/parse round trip.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logic/device_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto combo = korvi::_parse_menu_combo_payload(text)) {
        // Keys with "," or ":" cannot round-trip (the text form has no escape).
        bool plain = true;
        for (const auto& [k, v] : combo->entries) plain = plain && k.find_first_of(",:") == std::string::npos;
        if (plain) {
            auto again = korvi::_parse_menu_combo_payload(korvi::_format_menu_combo_payload(*combo));
            if (!again) std::abort();
            for (const auto& [k, v] : combo->entries) {
                const auto* w = again->find(k);
                if (!w || *w != v) std::abort();
            }
        }
        (void)korvi::menu_combo_debug_text(*combo);
    }

    const std::string once = korvi::_format_type_counts(korvi::_parse_type_counts(text));
    if (korvi::_format_type_counts(korvi::_parse_type_counts(once)) != once) std::abort();
    (void)korvi::bytes_repr(text);
    return 0;
}
