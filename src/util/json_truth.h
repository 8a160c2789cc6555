#pragma once
// The truth of a loosely typed value from a settings file: what a flag, a
// binding's `enabled` or a text field counts as when it may hold anything.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace korvi::util {

// False for null, false, zero (also -0.0), "", an empty list, an empty map and
// a binary value without bytes; true for everything else, "false", "0" and
// NaN included. (A number kept as its literal text is a binary value with bytes.)
inline bool json_truth(const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
        case T::null: return false;
        case T::boolean: return v.get<bool>();
        case T::number_integer: return v.get<std::int64_t>() != 0;
        case T::number_unsigned: return v.get<std::uint64_t>() != 0;
        case T::number_float: return v.get<double>() != 0.0;
        case T::string: return !v.get_ref<const std::string&>().empty();
        case T::array:
        case T::object: return !v.empty();
        case T::binary: return !v.get_binary().empty();
        case T::discarded: return false;
    }
    return false;
}

}  // namespace korvi::util
