/*
 * Builds and checks the wire format: a raw packet (start byte, big-endian length, type, sequence
 * id, payload, CRC-16, end byte) is COBS-encoded and every 0x0A in the result then becomes 0x00,
 * so 0x0A can end frames; decode_from_rx undoes both steps in one pass before parse_raw_packet
 * validates the packet. Further down it recognises older frame forms, turns controller bytes into
 * per-bit lists, and checks firmware files with zlib's CRC-32 and MemPak data with a table CRC-8.
 */
#include "device/protocol.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "util/utf8.h"

namespace korvi {

// ---- Packets and framing -------------------------------------------------

namespace {
// CRC-16/CCITT-FALSE one byte at a time: the serial thread checks every
// received frame, and eight shifts per byte were most of its work.
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    // Entry n is the register after shifting the byte n through its top eight times, so
    // crc16_ccitt handles a whole byte with one lookup.
    std::array<std::uint16_t, 256> t{};
    for (unsigned n = 0; n < 256; ++n) {
        auto crc = static_cast<std::uint16_t>(n << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
        t[n] = crc;
    }
    return t;
}
constexpr auto CRC16_TABLE = make_crc16_table();
}  // namespace

std::uint16_t crc16_ccitt(ByteView data) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t b : data)
        crc = static_cast<std::uint16_t>((crc << 8) ^ CRC16_TABLE[static_cast<std::uint8_t>((crc >> 8) ^ b)]);
    return crc;
}

Bytes _cobs_encode(ByteView data) {
    Bytes out;
    // One code byte per 254 data bytes, plus the first one and a possible trailing empty block.
    out.reserve(data.size() + data.size() / 254 + 2);
    out.push_back(0);
    std::size_t overhead_idx = 0;
    std::uint8_t code = 1;
    for (const std::uint8_t b : data) {
        // A zero closes the block and is not written; the code records where it was, so 11 00 22
        // encodes as 02 11 02 22.
        if (b == 0) {
            out[overhead_idx] = code;
            overhead_idx = out.size();
            out.push_back(0);
            code = 1;
            continue;
        }
        out.push_back(b);
        if (++code == 0xFF) {
            // A full block closes even after the last byte, so the output
            // then ends in an empty block (code 01).
            out[overhead_idx] = 0xFF;
            overhead_idx = out.size();
            out.push_back(0);
            code = 1;
        }
    }
    // The last block's code is written here, so empty input encodes as the single byte 01.
    out[overhead_idx] = code;
    return out;
}

namespace {
// `swap_delim` decodes a received frame as if every 00 in it were 0A first,
// without copying the frame to do that.
std::optional<Bytes> cobs_decode_impl(ByteView data, bool swap_delim) {
    if (data.empty()) return std::nullopt;
    Bytes out;
    out.reserve(data.size());
    std::size_t i = 0;
    while (i < data.size()) {
        std::uint8_t code = data[i];
        // Code bytes can themselves be 0x0A, which encode_for_tx turned into 0x00, so they are
        // swapped back before use.
        if (swap_delim && code == 0) code = PKT_DELIM;
        // A zero code would make n below wrap around, so it ends decoding with nothing.
        if (code == 0) return std::nullopt;
        ++i;
        const std::size_t n = code - 1u;
        if (n > data.size() - i) return std::nullopt;  // block runs past the end
        const std::size_t from = out.size();
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + n));
        if (swap_delim) std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), std::uint8_t{0}, PKT_DELIM);
        i += n;
        // Each block shorter than 254 data bytes stood for a zero after it, except the last: 02 11
        // 01 decodes to 11 00.
        if (code != 0xFF && i < data.size()) out.push_back(0);
    }
    return out;
}
}  // namespace

std::optional<Bytes> _cobs_decode(ByteView data) { return cobs_decode_impl(data, false); }

Bytes encode_for_tx(ByteView raw) {
    Bytes frame = _cobs_encode(raw);
    // COBS output holds no 0x00, so swapping 0x0A to 0x00 leaves 0x0A only as the delimiter pushed
    // next.
    std::replace(frame.begin(), frame.end(), PKT_DELIM, std::uint8_t{0});
    frame.push_back(PKT_DELIM);
    return frame;
}

std::optional<Bytes> decode_from_rx(ByteView frame) {
    return cobs_decode_impl(frame, true);
}

namespace {
void put_u16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
std::uint16_t get_u16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
}  // namespace

Bytes build_raw_packet(int pkt_type, std::int64_t seq_id, ByteView payload) {
    if (pkt_type < 0 || pkt_type > 255) throw std::invalid_argument("packet type out of range");
    if (seq_id < 0 || seq_id > 65535) throw std::invalid_argument("sequence id out of range");
    if (payload.size() > PKT_MAX_PAYLOAD) throw std::invalid_argument("payload longer than 65535 bytes");
    Bytes raw;
    // Six header bytes plus two CRC bytes and the end byte.
    raw.reserve(payload.size() + 9);
    raw.push_back(PKT_SOF);
    put_u16(raw, static_cast<std::uint32_t>(payload.size()));
    raw.push_back(static_cast<std::uint8_t>(pkt_type));
    put_u16(raw, static_cast<std::uint32_t>(seq_id));
    raw.insert(raw.end(), payload.begin(), payload.end());
    // The CRC covers length, type, sequence id and payload, not the start byte.
    put_u16(raw, crc16_ccitt(ByteView(raw).subspan(1)));
    raw.push_back(PKT_EOF);
    return raw;
}

std::optional<Packet> parse_raw_packet(ByteView raw) {
    if (raw.size() < 9) return std::nullopt;
    if (raw.front() != PKT_SOF || raw.back() != PKT_EOF) return std::nullopt;
    const std::size_t n = get_u16(raw, 1);
    const std::uint8_t type = raw[3];
    if (type > PKT_STREAM) return std::nullopt;
    // The length field must match exactly: a 3-byte payload needs a 12-byte packet.
    if (raw.size() != 9 + n) return std::nullopt;
    const std::uint16_t seq = get_u16(raw, 4);
    // The CRC sits just before the end byte, at 6+n, and covers the 5+n bytes after the start
    // byte.
    const std::uint16_t recv_crc = get_u16(raw, 6 + n);
    if (crc16_ccitt(raw.subspan(1, 5 + n)) != recv_crc) return std::nullopt;
    const auto payload = raw.subspan(6, n);
    return Packet{type, seq, Bytes(payload.begin(), payload.end())};
}

Bytes build_cmd_frame(std::int64_t seq_id, std::string_view cmd, ByteView params) {
    Bytes payload = to_bytes(cmd);
    payload.insert(payload.end(), params.begin(), params.end());
    return encode_for_tx(build_raw_packet(PKT_CMD, seq_id, payload));
}

namespace {
bool payload_starts_with(const Packet& p, std::string_view prefix) {
    return p.payload.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p.payload.begin(),
                                                           [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}
}  // namespace

bool is_ack(const Packet& packet, std::string_view cmd) {
    if (packet.pkt_type != PKT_RESP) return false;
    constexpr std::string_view ok = "OK:";
    // The size check makes the match exact, so a longer name that merely starts with cmd is no
    // ack.
    if (packet.payload.size() != ok.size() + cmd.size()) return false;
    const auto p = as_bytes(ok);
    const auto c = as_bytes(cmd);
    return std::equal(p.begin(), p.end(), packet.payload.begin()) && std::equal(c.begin(), c.end(), packet.payload.begin() + 3);
}

bool is_nack(const Packet& packet) {
    return packet.pkt_type == PKT_RESP && (payload_starts_with(packet, "?:") || payload_starts_with(packet, "NR:"));
}

// ---- Controller data forms and legacy frames -------------------------------

std::optional<std::string> detect_legacy_ctrl(ByteView frame) {
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) {
        // Only the first row whose legacy length equals the frame's size decides; a byte outside
        // LEGACY_CTRL_BYTES gives nothing even if a later row has the same length.
        if (row.legacy_frame_len == 0 || frame.size() != row.legacy_frame_len) continue;
        const bool all_bits = std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) {
            return std::find(LEGACY_CTRL_BYTES.begin(), LEGACY_CTRL_BYTES.end(), b) != LEGACY_CTRL_BYTES.end();
        });
        if (all_bits) return std::string(row.type);
        return std::nullopt;
    }
    return std::nullopt;
}

PacketList legacy_ctrl_to_list(ByteView frame) {
    PacketList out;
    out.reserve(frame.size());
    for (const std::uint8_t b : frame) out.push_back(static_cast<char>(b));
    return out;
}

bool detect_legacy_wii_packet(ByteView frame) {
    if (frame.size() != 46 && frame.size() != 50) return false;
    // Byte 0 must be 1 to 3; from byte 2 on every low nibble must be zero, since each of those
    // bytes carries half a data byte.
    if (frame[0] < 1 || frame[0] > 3) return false;
    return std::all_of(frame.begin() + 2, frame.end(), [](std::uint8_t b) { return (b & 0x0F) == 0; });
}

int _scale_bits_to_u8(std::int64_t value, int bits) {
    if (bits <= 0) return 0;
    if (bits > 30) bits = 30;  // wider values never come from the line; keeps the arithmetic in range
    // Adding max_in/2 rounds to nearest: with 5 bits, 16 gives (16*255+15)/31 = 132, and 31 gives
    // 255.
    const std::int64_t max_in = (std::int64_t{1} << bits) - 1;
    value = std::clamp<std::int64_t>(value, 0, max_in);
    return static_cast<int>((value * 255 + max_in / 2) / max_in);
}

std::optional<std::pair<std::string, PacketList>> legacy_wii_to_type_and_list(ByteView frame) {
    if (!detect_legacy_wii_packet(frame) || frame[1] != 0xFF) return std::nullopt;
    // Two frame bytes per data byte after the first two: a 46-byte frame gives 22, a 50-byte one
    // 24.
    const std::size_t n = frame.size() / 2 - 1;
    std::vector<std::uint8_t> data(n);
    // High nibble from the even byte, low nibble from the top of the odd one.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(frame[2 + 2 * i] | (frame[3 + 2 * i] >> 4));
    // The report starts at data byte 16, leaving 6 or 8 bytes.
    const std::vector<std::uint8_t> report(data.begin() + 16, data.end());

    std::uint8_t out[8];
    if (frame[0] == 3) {
        // This form needs the 8-byte report of a 50-byte frame and bit 0 of report byte 6 set; the
        // six axis bytes pass through and the two button bytes are inverted.
        if (report.size() < 8 || (report[6] & 0x01) == 0) return std::nullopt;
        for (int i = 0; i < 6; ++i) out[i] = report[static_cast<std::size_t>(i)];
        out[6] = static_cast<std::uint8_t>(((~report[6]) & 0xFE) | 0x01);
        out[7] = static_cast<std::uint8_t>((~report[7]) & 0xFF);
    } else {
        const int b0 = report[0], b1 = report[1], b2 = report[2], b3 = report[3], b4 = report[4], b5 = report[5];
        const int lx = _scale_bits_to_u8(b0 & 0x3F, 6);
        const int ly = _scale_bits_to_u8(b1 & 0x3F, 6);
        // Five bits: b0 bits 7-6 go to bits 4-3, b1 bits 7-6 to bits 2-1, b2 bit 7 to bit 0.
        const int rx = _scale_bits_to_u8(((b0 & 0xC0) >> 3) | ((b1 & 0xC0) >> 5) | ((b2 & 0x80) >> 7), 5);
        const int ry = _scale_bits_to_u8(b2 & 0x1F, 5);
        const int lt = _scale_bits_to_u8(((b2 & 0x60) >> 2) | ((b3 & 0xE0) >> 5), 5);
        const int rt = _scale_bits_to_u8(b3 & 0x1F, 5);
        // Buttons are active low on the wire, active high in the WCC format;
        // bit 0 of byte 6 is always set.
        const int byte6 = ((~b4) & 0xFE) | 0x01;
        const int byte7 = (~b5) & 0xFF;
        const int vals[8] = {lx, rx, ly, ry, lt, rt, byte6, byte7};
        for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(vals[i]);
    }
    return std::pair{std::string("classiccontroller"), binary_ctrl_to_list(ByteView(out, 8))};
}

bool detect_legacy_ascii(ByteView frame) {
    if (frame.empty() || frame.back() != 0x0D) return false;
    return std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0 && b < 0x80; });
}

PacketList binary_ctrl_to_list(ByteView data) {
    PacketList out;
    out.reserve(data.size() * 8);
    for (const std::uint8_t b : data)
        for (int bit = 7; bit >= 0; --bit) out.push_back(((b >> bit) & 1) ? '1' : '\0');
    return out;
}

int expected_ctrl_bytes(std::string_view ctrl_type) {
    const CtrlTypeRow* row = find_ctrl_type(ctrl_type);
    return row ? row->binary_bytes : 0;
}

// ---- Firmware file footer and MemPak CRC -----------------------------------

namespace {
std::uint32_t get_u32_le(ByteView b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
}  // namespace

std::optional<FwFooter> parse_fw_footer(ByteView data) {
    // 122 pages of 1024 bytes plus the 80-byte footer: 125,008 bytes.
    if (data.size() != FW_FILE_FOOTER_SIZE) return std::nullopt;
    const ByteView footer = data.subspan(FW_TOTAL_SIZE);
    const ByteView fwid = footer.first(FW_FOOTER_FWID_LEN);
    const auto nul = std::find(fwid.begin(), fwid.end(), std::uint8_t{0});
    std::string text;
    for (auto it = fwid.begin(); it != nul; ++it) {
        if (*it < 0x80)
            text.push_back(static_cast<char>(*it));
        else
            util::utf8_append(text, util::kReplacementChar);
    }
    const ByteView fwfn = footer.subspan(FW_FOOTER_FWID_LEN, FW_FOOTER_FWFN_LEN);
    const std::size_t crc_at = FW_FOOTER_FWID_LEN + FW_FOOTER_FWFN_LEN;
    // The CRC and its bitwise complement are stored little-endian after fwid and fwfn.
    const std::uint32_t crc = get_u32_le(footer, crc_at);
    const std::uint32_t crc_inv = get_u32_le(footer, crc_at + 4);
    // Pages, fwid and fwfn: 124,928 + 72 = 125,000 bytes.
    const std::size_t covered = FW_TOTAL_SIZE + crc_at;
    const auto calc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(covered)));
    // A mismatch still returns the footer, only with crc_ok false.
    return FwFooter{std::move(text), Bytes(fwfn.begin(), fwfn.end()), crc == calc && crc_inv == static_cast<std::uint32_t>(~calc)};
}

std::uint8_t mempak_crc(ByteView data) {
    std::uint8_t crc = 0;
    // One lookup per byte, indexed by the register XOR the byte; empty input gives 0.
    for (const std::uint8_t b : data) crc = MEMPAK_CRC_TABLE[crc ^ b];
    return crc;
}

}  // namespace korvi
