/*
 * Looks up rows of the static key TABLE by name in any case. A hash map from name to row, built on
 * first use, serves the Windows key, Linux code and display-label lookups. Compile-time checks
 * keep names unique, every Linux code present, unique and within 1..185, and fix the rows at three
 * positions.
 */
#include "keys/key_table.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "keys/text_form.h"

namespace korvi {

namespace {

// The table's invariants, checked where the table is built.
constexpr bool names_unique() {
    for (std::size_t i = 0; i < KEY_COUNT; ++i)
        for (std::size_t j = i + 1; j < KEY_COUNT; ++j)
            if (TABLE[i].name == TABLE[j].name) return false;
    return true;
}
constexpr bool linux_codes_unique_in_range() {
    for (std::size_t i = 0; i < KEY_COUNT; ++i) {
        // A row without a Linux code fails the build as well.
        if (!TABLE[i].linux_code || *TABLE[i].linux_code < 1 || *TABLE[i].linux_code > 185) return false;
        for (std::size_t j = i + 1; j < KEY_COUNT; ++j)
            if (TABLE[i].linux_code == TABLE[j].linux_code) return false;
    }
    return true;
}
static_assert(names_unique());
static_assert(linux_codes_unique_in_range());
static_assert(TABLE[0].name == "enter" && TABLE[43].name == "a" && TABLE[KEY_COUNT - 1].name == "f15");

const std::unordered_map<std::string_view, const KeyRow*>& rows_by_name() {
    static const std::unordered_map<std::string_view, const KeyRow*> map = [] {
        std::unordered_map<std::string_view, const KeyRow*> m;
        // The map's keys view the names stored in TABLE.
        for (const KeyRow& r : TABLE) m.emplace(r.name, &r);
        return m;
    }();
    return map;
}

}  // namespace

const KeyRow* find_key(std::string_view name) {
    // Lowering first lets any case match: "F15" finds the "f15" row.
    const std::string lower = ascii_lower(name);
    const auto& map = rows_by_name();
    const auto it = map.find(lower);
    return it == map.end() ? nullptr : it->second;
}

std::optional<WinKey> win_key(std::string_view name) {
    const KeyRow* r = find_key(name);
    if (!r) return std::nullopt;
    return WinKey{r->vk, r->extended};
}

std::optional<std::uint16_t> linux_code(std::string_view name) {
    const KeyRow* r = find_key(name);
    if (!r) return std::nullopt;
    return r->linux_code;
}

std::span<const std::uint16_t> linux_key_codes() {
    static const std::vector<std::uint16_t> codes = [] {
        std::vector<std::uint16_t> c;
        for (const KeyRow& r : TABLE)
            if (r.linux_code) c.push_back(*r.linux_code);
        // Sorted ascending, with each code kept once.
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        return c;
    }();
    return codes;
}

std::string key_label(std::string_view name) {
    const KeyRow* r = find_key(name);
    // An unknown name comes back unchanged as its own label.
    return r ? std::string(r->label) : std::string(name);
}

// An empty name is rejected before any lookup.
bool is_valid_key(std::string_view name) { return !name.empty() && find_key(name) != nullptr; }

}  // namespace korvi
