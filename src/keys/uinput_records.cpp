#include "keys/uinput_records.h"

#include <bit>

namespace korvi {

namespace {

// Stores an unsigned value of `width` bytes at `at` in the machine's byte order.
template <std::size_t N>
void put_native(std::array<std::uint8_t, N>& out, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = std::endian::native == std::endian::little ? i : width - 1 - i;
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * shift));
    }
}

}  // namespace

InputEventBytes encode_input_event(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    InputEventBytes out{};  // sec and usec stay 0
    const std::size_t at = 2 * sizeof(long);
    put_native(out, at, type, 2);
    put_native(out, at + 2, code, 2);
    put_native(out, at + 4, static_cast<std::uint32_t>(value), 4);
    return out;
}

UinputUserDevBytes encode_uinput_user_dev() {
    UinputUserDevBytes out{};  // absmax, absmin, absfuzz, absflat and ff_effects_max stay 0
    for (std::size_t i = 0; i < UINPUT_NAME.size(); ++i) out[i] = static_cast<std::uint8_t>(UINPUT_NAME[i]);
    put_native(out, UINPUT_ID_OFFSET, BUS_VIRTUAL_TYPE, 2);
    put_native(out, UINPUT_ID_OFFSET + 2, 0, 2);  // vendor
    put_native(out, UINPUT_ID_OFFSET + 4, 0, 2);  // product
    put_native(out, UINPUT_ID_OFFSET + 6, 1, 2);  // version
    return out;
}

}  // namespace korvi
