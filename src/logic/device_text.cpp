/*
 * Reads and writes the device's two text forms. The menu combination is a comma-separated list of
 * "KEY:names" entries whose button names are matched, longest first, against ALL_BUTTON_NAMES; any
 * malformed entry rejects the whole text. The type counts are comma-separated "KEY" or "KEY:count"
 * tokens, folded into a map with upper-case keys and summed per key. strip_ws and the local is_ws
 * do the trimming for both parsers. Every function is pure.
 */
#include "logic/device_text.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "app/constants.h"
#include "util/numeric.h"

namespace korvi {

namespace {

// The byte is taken unsigned, so a high byte such as 0xA0 is never white space.
bool is_ws(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f); }

// Only a-z change; every other byte, including each byte of a UTF-8 sequence, passes through as it
// is.
std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string_view strip_ws(std::string_view text) {
    while (!text.empty() && is_ws(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && is_ws(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The payload is split on every comma and each entry needs a colon, so an empty payload or a
// trailing comma yields nothing. "N64:" is accepted with no names.
std::optional<MenuCombo> _parse_menu_combo_payload(std::string_view payload_str) {
    MenuCombo combo;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = payload_str.find(',', start);
        const std::string_view entry =
            payload_str.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        std::string key(entry.substr(0, colon));
        std::string_view rest = entry.substr(colon + 1);
        std::vector<std::string> names;
        while (!rest.empty()) {
            // List order puts "Zl"/"Zr" before "Z", so the first match is the longest.
            auto it = std::find_if(ALL_BUTTON_NAMES.begin(), ALL_BUTTON_NAMES.end(),
                                   [&](std::string_view n) { return rest.starts_with(n); });
            if (it == ALL_BUTTON_NAMES.end()) return std::nullopt;
            names.emplace_back(*it);
            rest.remove_prefix(it->size());
        }
        // A repeated key overwrites the names in place, so the entry keeps its first position but
        // takes its last names.
        bool replaced = false;
        for (auto& [k, v] : combo.entries)
            if (k == key) {
                v = names;
                replaced = true;
            }
        if (!replaced) combo.entries.emplace_back(std::move(key), std::move(names));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return combo;
}

std::string _format_menu_combo_payload(const MenuCombo& combo_dict) {
    // Pointers are sorted instead of the entries, leaving the combo's own order untouched; the
    // sort is stable, so equal keys keep their order.
    std::vector<const std::pair<std::string, std::vector<std::string>>*> entries;
    for (const auto& e : combo_dict.entries) entries.push_back(&e);
    std::stable_sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string out;
    for (auto* e : entries) {
        if (!out.empty()) out += ',';
        out += e->first;
        out += ':';
        for (const auto& n : e->second) out += n;
    }
    return out;
}

// Entries appear in stored order, unsorted.
std::string menu_combo_debug_text(const MenuCombo& combo) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : combo.entries) {
        if (!first) out += ", ";
        first = false;
        out += "'" + k + "': [";
        for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", '" : "'") + v[i] + "'";
        out += "]";
    }
    return out + "}";
}

TypeCounts _parse_type_counts(std::string_view text) {
    TypeCounts counts;
    std::size_t start = 0;
    // The loop runs while start <= size, so the last token after the final comma is visited, and
    // an empty text is visited once and skipped.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view token = strip_ws(text.substr(start, comma - start));
        start = comma + 1;
        if (token.empty()) continue;
        std::string key;
        // Example: "n64:2, gc ,GC:3,x:-4" gives N64=2, GC=4 (1 plus 3) and X=0.
        std::int64_t count = 1;
        const std::size_t colon = token.find(':');
        if (colon == std::string_view::npos) {
            key = ascii_upper(token);
        } else {
            key = ascii_upper(strip_ws(token.substr(0, colon)));
            const std::string_view count_text = strip_ws(token.substr(colon + 1));
            if (!count_text.empty()) {
                // Sign and digits only; anything else, or a count beyond 64 bits, counts once.
                const auto parsed = util::parse_decimal_digits(count_text);
                count = parsed && !parsed->saturated ? parsed->value : 1;
            }
        }
        if (key.empty()) continue;
        if (count < 0) count = 0;
        // operator[] inserts a zero entry first, so a key whose counts clamp to 0 is still listed.
        std::int64_t& total = counts[key];
        // Saturate rather than wrap on absurd repeated counts.
        total = (total > std::numeric_limits<std::int64_t>::max() - count) ? std::numeric_limits<std::int64_t>::max()
                                                                            : total + count;
    }
    return counts;
}

// Example: {ABC:1, GC:2, N64:1} becomes "N64:1,GC:2,ABC:1". The match is case-sensitive, which
// suits the parser's upper-case keys.
std::string _format_type_counts(const TypeCounts& counts) {
    static constexpr std::string_view leading[] = {"N64", "GC", "WCC"};
    std::string out;
    auto put = [&](const std::string& key, std::int64_t count) {
        if (!out.empty()) out += ',';
        out += key + ":" + std::to_string(count);
    };
    for (std::string_view k : leading) {
        auto it = counts.find(std::string(k));
        if (it != counts.end()) put(it->first, it->second);
    }
    for (const auto& [k, v] : counts)  // std::map: byte order
        if (std::find(std::begin(leading), std::end(leading), k) == std::end(leading)) put(k, v);
    return out;
}


}  // namespace korvi
