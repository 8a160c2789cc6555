#pragma once
// The device wire protocol: raw packets with CRC-16, V2 frames (COBS with
// 0x0A swapped for 0x00 and a 0x0A delimiter), the command names, the
// controller data forms, the legacy frame detectors, the firmware footer and
// the MemPak CRC. Everything here is stateless and safe on any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ctrl_types.h"

namespace korvi {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// One entry per button bit, "1" set and NUL clear (same alias as app/shared_state.h).
using PacketList = std::string;

// Bytes of an ASCII text, for command names and test data.
inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline Bytes to_bytes(std::string_view text) {
    const auto v = as_bytes(text);
    return Bytes(v.begin(), v.end());
}

// ---- Packets and framing -------------------------------------------------

inline constexpr std::uint8_t PKT_SOF = 0xE1;
inline constexpr std::uint8_t PKT_EOF = 0xEC;
inline constexpr std::uint8_t PKT_DELIM = 0x0A;
inline constexpr std::uint8_t PKT_CMD = 0;
inline constexpr std::uint8_t PKT_RESP = 1;
inline constexpr std::uint8_t PKT_STREAM = 2;

inline constexpr std::size_t PKT_MAX_PAYLOAD = 65535;

// A decoded packet; only parse_raw_packet makes them from line data.
struct Packet {
    std::uint8_t pkt_type;
    std::uint16_t seq_id;
    Bytes payload;
    bool operator==(const Packet&) const = default;
};

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final XOR).
std::uint16_t crc16_ccitt(ByteView data);

// COBS with blocks of at most 254 data bytes, no delimiter. Module-private in
// spirit; declared here so the tests can pin the block edge cases.
Bytes _cobs_encode(ByteView data);
std::optional<Bytes> _cobs_decode(ByteView data);

// Raw packet -> V2 frame, delimiter included.
Bytes encode_for_tx(ByteView raw);
// V2 frame without its delimiter -> raw packet bytes, or nothing.
std::optional<Bytes> decode_from_rx(ByteView frame);

// Throws std::invalid_argument when a value does not fit its field
// (type 0..255, seq_id 0..65535, payload <= 65535 bytes): a caller bug, not line data.
//
//   E1 | len(2, BE) | type | seq(2, BE) | payload | crc16(2, BE) over len..payload | EC
Bytes build_raw_packet(int pkt_type, std::int64_t seq_id, ByteView payload);
std::optional<Packet> parse_raw_packet(ByteView raw);

// encode_for_tx(build_raw_packet(PKT_CMD, seq_id, cmd + params)).
Bytes build_cmd_frame(std::int64_t seq_id, std::string_view cmd, ByteView params = {});

// Exactly "OK:" + cmd in a response.
bool is_ack(const Packet& packet, std::string_view cmd);
// A response beginning "?:" or "NR:".
bool is_nack(const Packet& packet);

// ---- Command table ---------------------------------------------------------

inline constexpr std::string_view CMD_STOP_STREAM = "StopSerialStream";
inline constexpr std::string_view CMD_SET_STREAM_V1 = "SetStreamModeV1";
inline constexpr std::string_view CMD_SET_STREAM_V2 = "SetStreamModeV2";
inline constexpr std::string_view CMD_GET_DEVICE = "GetDevice";
inline constexpr std::string_view CMD_GET_VERSION = "GetVersion";
inline constexpr std::string_view CMD_GET_OUTPUT_TYPES = "GetOutputTypes";
inline constexpr std::string_view CMD_GET_INPUT_TYPES = "GetInputTypes";
inline constexpr std::string_view CMD_GET_SCREEN_W = "GetScreenWidth";
inline constexpr std::string_view CMD_GET_SCREEN_H = "GetScreenHeight";
inline constexpr std::string_view CMD_HAS_MENU = "HasMenu";
inline constexpr std::string_view CMD_HAS_VPAK = "HasVirtualPak";
inline constexpr std::string_view CMD_HAS_N64PAK = "HasN64Pak";
inline constexpr std::string_view CMD_GET_MENU_COMBO = "GetMenuCombo";
inline constexpr std::string_view CMD_SET_MENU_COMBO = "SetMenuCombo";
inline constexpr std::string_view CMD_MENU_OPEN = "MenuOpen";
inline constexpr std::string_view CMD_MENU_CLOSE = "MenuClose";
inline constexpr std::string_view CMD_MENU_UP = "MenuUp";
inline constexpr std::string_view CMD_MENU_DOWN = "MenuDown";
inline constexpr std::string_view CMD_MENU_LEFT = "MenuLeft";
inline constexpr std::string_view CMD_MENU_RIGHT = "MenuRight";
inline constexpr std::string_view CMD_MENU_SELECT = "MenuSelect";
inline constexpr std::string_view CMD_MENU_BACK = "MenuBack";
inline constexpr std::string_view CMD_MENU_CURSOR_CLK = "MenuCursorClick";
inline constexpr std::string_view CMD_MENU_CURSOR_RCLK = "MenuCursorRClick";
inline constexpr std::string_view CMD_MENU_CURSOR_XY = "MenuCursorXY";
inline constexpr std::string_view CMD_MENU_SCROLL_UP = "MenuScrollUp";
inline constexpr std::string_view CMD_MENU_SCROLL_DOWN = "MenuScrollDown";
inline constexpr std::string_view CMD_GET_DATA = "GetData";
inline constexpr std::string_view CMD_GET_CONTROLLER = "GetControllerData";
inline constexpr std::string_view CMD_TRY_BAUD = "TryBaud";
inline constexpr std::string_view CMD_SET_BAUD = "SetBaud";
inline constexpr std::string_view CMD_GET_CONNECTED = "GetConnected";
inline constexpr std::string_view CMD_READ_VPAK = "ReadVirtualPak";
inline constexpr std::string_view CMD_READ_N64PAK = "ReadN64Pak";
inline constexpr std::string_view CMD_WRITE_VPAK = "WriteVirtualPak";
inline constexpr std::string_view CMD_WRITE_N64PAK = "WriteN64Pak";
inline constexpr std::string_view CMD_GET_N64PAK_TYPE = "GetN64PakType";
inline constexpr std::string_view CMD_GET_FWFN = "GetFWFN";
inline constexpr std::string_view CMD_REQUEST_BOOT = "RequestBootloader";
inline constexpr std::string_view CMD_FLASH_UPDATE = "FlashUpdate";
inline constexpr std::string_view CMD_GET_FWID = "GetFWID";
inline constexpr std::string_view CMD_GET_FAMILY = "GetFamily";
// "MenuScroll" has no constant of its own; senders spell it out.

// Rates above 115200 offered with SetBaud, best first.
inline constexpr std::array<std::int64_t, 1> BAUD_SEQUENCE{1000000};

// ---- Controller data forms and legacy frames -------------------------------

// Data sizes and legacy frame lengths per type: CTRL_TYPE_TABLE (app/ctrl_types.h).
inline constexpr std::array<std::uint8_t, 2> LEGACY_CTRL_BYTES{0x00, 0x31};

std::optional<std::string> detect_legacy_ctrl(ByteView frame);
PacketList legacy_ctrl_to_list(ByteView frame);
bool detect_legacy_wii_packet(ByteView frame);
// ("classiccontroller", 64-entry list in the high-res WCC format), or nothing.
std::optional<std::pair<std::string, PacketList>> legacy_wii_to_type_and_list(ByteView frame);
int _scale_bits_to_u8(std::int64_t value, int bits);
bool detect_legacy_ascii(ByteView frame);
PacketList binary_ctrl_to_list(ByteView data);
int expected_ctrl_bytes(std::string_view ctrl_type);

// ---- Firmware file footer and MemPak CRC -----------------------------------

inline constexpr std::size_t FW_TOTAL_PAGES = 122;
inline constexpr std::size_t FW_PAGE_SIZE = 1024;
inline constexpr std::size_t FW_TOTAL_SIZE = FW_TOTAL_PAGES * FW_PAGE_SIZE;
inline constexpr std::size_t FW_FOOTER_FWID_LEN = 64;
inline constexpr std::size_t FW_FOOTER_FWFN_LEN = 8;
inline constexpr std::size_t FW_FOOTER_CRC_LEN = 8;
inline constexpr std::size_t FW_FOOTER_SIZE = FW_FOOTER_FWID_LEN + FW_FOOTER_FWFN_LEN + FW_FOOTER_CRC_LEN;
inline constexpr std::size_t FW_FILE_FOOTER_SIZE = FW_TOTAL_SIZE + FW_FOOTER_SIZE;

struct FwFooter {
    std::string fwid_str;  // UTF-8; bytes above 0x7F became U+FFFD
    Bytes fwfn;            // 8 bytes as stored
    bool crc_ok;
    bool operator==(const FwFooter&) const = default;
};

// Nothing unless the file is exactly FW_FILE_FOOTER_SIZE bytes.
std::optional<FwFooter> parse_fw_footer(ByteView data);

// CRC-8, poly 0x85, init 0, no reflection: entry i is the CRC of the byte i.
inline constexpr std::array<std::uint8_t, 256> MEMPAK_CRC_TABLE = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        unsigned crc = static_cast<unsigned>(i);
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80) ? ((crc << 1) ^ 0x85) & 0xFF : (crc << 1) & 0xFF;
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc);
    }
    return t;
}();

std::uint8_t mempak_crc(ByteView data);

}  // namespace korvi
