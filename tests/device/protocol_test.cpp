/*
 * Checks the device protocol end to end: raw packets with start and end markers, a length, type,
 * sequence id and CRC-16; their COBS framing closed by PKT_DELIM; ACK and NACK tests; the legacy
 * controller, Wii and terminal detectors and converters; and the firmware footer and MemPak CRC.
 * Golden bytes pin exact encodings, while round trips and single-fault mutations show that
 * decoding inverts encoding and rejects damage.
 */
#include "device/protocol.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace korvi {
namespace {

// Reads hex digits in pairs, high nibble first, skipping any other character such as spaces; a
// trailing lone digit is dropped.
Bytes hex(std::string_view text) {
    Bytes out;
    int nib = -1;
    for (const char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (nib < 0) nib = v;
        else {
            out.push_back(static_cast<std::uint8_t>(nib << 4 | v));
            nib = -1;
        }
    }
    return out;
}

Bytes without_delim(Bytes frame) {
    frame.pop_back();
    return frame;
}

struct Golden {
    const char* what;
    std::uint8_t type;
    std::uint16_t seq;
    std::string payload;
    const char* raw;
    const char* frame;
};

// Each entry pairs a packet with its expected raw bytes and its framed bytes including the
// trailing delimiter, and the test checks both directions.
const Golden kGolden[] = {
    {"GetDevice command", PKT_CMD, 1, "GetDevice", "E1 00 09 00 00 01 47 65 74 44 65 76 69 63 65 B2 93 EC",
     "02 E1 02 09 01 0E 01 47 65 74 44 65 76 69 63 65 B2 93 EC 0A"},
    {"its ACK", PKT_RESP, 1, "OK:GetDevice", "E1 00 0C 01 00 01 4F 4B 3A 47 65 74 44 65 76 69 63 65 EE F9 EC",
     "02 E1 03 0C 01 11 01 4F 4B 3A 47 65 74 44 65 76 69 63 65 EE F9 EC 0A"},
    {"GetVersion (0x0A swapped)", PKT_CMD, 2, "GetVersion", "E1 00 0A 00 00 02 47 65 74 56 65 72 73 69 6F 6E E9 30 EC",
     "02 E1 02 00 01 0F 02 47 65 74 56 65 72 73 69 6F 6E E9 30 EC 0A"},
};

TEST(Protocol, GoldenFramesBothWays) {
    for (const auto& g : kGolden) {
        SCOPED_TRACE(g.what);
        const Bytes raw = build_raw_packet(g.type, g.seq, as_bytes(g.payload));
        EXPECT_EQ(raw, hex(g.raw));
        EXPECT_EQ(encode_for_tx(raw), hex(g.frame));
        const auto decoded = decode_from_rx(without_delim(hex(g.frame)));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, hex(g.raw));
        const auto pkt = parse_raw_packet(*decoded);
        ASSERT_TRUE(pkt);
        EXPECT_EQ(*pkt, (Packet{g.type, g.seq, to_bytes(g.payload)}));
    }
    EXPECT_EQ(build_cmd_frame(1, CMD_GET_DEVICE), hex(kGolden[0].frame));
    EXPECT_EQ(build_cmd_frame(2, CMD_GET_VERSION), hex(kGolden[2].frame));
}

TEST(Protocol, Crc16) {
    // 0x29B1 is the published check value of CRC-16/CCITT with initial value 0xFFFF over
    // 123456789; empty input returns that initial value unchanged.
    EXPECT_EQ(crc16_ccitt(as_bytes("123456789")), 0x29B1);
    EXPECT_EQ(crc16_ccitt({}), 0xFFFF);
}

TEST(Protocol, EmptyPayloadPacketIsNineBytes) {
    const Bytes raw = build_raw_packet(PKT_STREAM, 0x1234, {});
    // The fixed overhead is nine bytes: start 0xE1, two length bytes (zero here), type, two
    // sequence bytes, two CRC bytes and end 0xEC, so n payload bytes give 9 + n.
    ASSERT_EQ(raw.size(), 9u);
    EXPECT_EQ(raw[0], 0xE1);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(raw[2], 0);
    EXPECT_EQ(raw[8], 0xEC);
    EXPECT_EQ(parse_raw_packet(raw), (Packet{PKT_STREAM, 0x1234, {}}));
}

Bytes run_of(std::size_t n, std::uint8_t start = 1) {
    Bytes b(n);
    // i % 250 keeps each value within start to start + 249, so with the starts used here no byte
    // is zero and COBS blocks reach their full length.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i % 250);  // never 0
    return b;
}

TEST(Protocol, PayloadsSurviveFraming) {
    Bytes zeros_and_delims;
    for (int i = 0; i < 40; ++i) zeros_and_delims.push_back(i % 3 ? 0x0A : 0x00);
    const Bytes cases[] = {zeros_and_delims, run_of(254), run_of(255), run_of(508), run_of(1000, 3), Bytes(65535, 0x0A)};
    for (const auto& payload : cases) {
        SCOPED_TRACE(payload.size());
        const Bytes frame = encode_for_tx(build_raw_packet(PKT_RESP, 7, payload));
        ASSERT_EQ(frame.back(), PKT_DELIM);
        // The delimiter appears only as the last byte, which is what lets a reader split the
        // stream on it.
        EXPECT_EQ(std::count(frame.begin(), frame.end() - 1, PKT_DELIM), 0);
        const auto raw = decode_from_rx(ByteView(frame).first(frame.size() - 1));
        ASSERT_TRUE(raw);
        EXPECT_EQ(parse_raw_packet(*raw), (Packet{PKT_RESP, 7, payload}));
    }
}

TEST(Protocol, CobsBlockEdges) {
    // COBS adds one code byte per block of up to 254 non-zero bytes: empty input is the single
    // code 0x01, and a lone zero becomes two empty blocks.
    EXPECT_EQ(_cobs_encode({}), hex("01"));
    EXPECT_EQ(_cobs_encode(hex("00")), hex("01 01"));
    const Bytes b254 = run_of(254);
    const Bytes enc = _cobs_encode(b254);
    // 254 non-zero bytes fill one block (code 0xFF) followed by a final empty block (code 0x01): 1
    // + 254 + 1 = 256 bytes.
    ASSERT_EQ(enc.size(), 256u);
    EXPECT_EQ(enc.front(), 0xFF);
    EXPECT_EQ(enc.back(), 0x01);
    EXPECT_EQ(_cobs_decode(enc), b254);
    // Without the final empty block it decodes the same.
    EXPECT_EQ(_cobs_decode(ByteView(enc).first(255)), b254);
    // 255 and 508 bytes close one and two full blocks.
    EXPECT_EQ(_cobs_encode(run_of(255)).size(), 255u + 2);
    // 255 bytes need a full block plus a one-byte block (two codes); 508 need two full blocks plus
    // an empty one (three codes).
    EXPECT_EQ(_cobs_encode(run_of(508)).size(), 508u + 3);
    EXPECT_EQ(_cobs_decode(_cobs_encode(run_of(508))), run_of(508));
}

TEST(Protocol, CobsDecodeRejects) {
    EXPECT_FALSE(_cobs_decode({}));
    // A zero inside encoded data is rejected, as is a code (0x03) promising more bytes than
    // remain; 0x02 followed by one byte decodes to that byte.
    EXPECT_FALSE(_cobs_decode(hex("01 00")));
    EXPECT_FALSE(_cobs_decode(hex("03 11")));
    EXPECT_EQ(_cobs_decode(hex("02 11")), hex("11"));
    EXPECT_FALSE(decode_from_rx({}));
    // The single code 0x01 decodes to nothing, and an empty packet is below the nine-byte minimum,
    // so parsing rejects it.
    const auto empty = decode_from_rx(hex("01"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(parse_raw_packet(*empty));
}

TEST(Protocol, ParseRejectsEachFault) {
    const Bytes good = build_raw_packet(PKT_RESP, 0x0102, as_bytes("OK:HasMenu"));
    ASSERT_TRUE(parse_raw_packet(good));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    // Each case breaks one property of a valid packet: minimum size, a marker byte, an unaccepted
    // type, the length field against the real size, or a sequence, payload or CRC byte that the
    // CRC comparison must catch.
    const Case cases[] = {
        {"short", [](Bytes& b) { b.resize(8); }},
        {"first byte", [](Bytes& b) { b[0] = 0xE0; }},
        {"last byte", [](Bytes& b) { b.back() = 0xED; }},
        {"type 3", [](Bytes& b) { b[3] = 3; }},
        {"byte inserted", [](Bytes& b) { b.insert(b.begin() + 8, 0x41); }},
        {"byte removed", [](Bytes& b) { b.erase(b.begin() + 8); }},
        {"seq changed", [](Bytes& b) { b[5] ^= 1; }},
        {"payload changed", [](Bytes& b) { b[7] ^= 0x20; }},
        {"crc changed", [](Bytes& b) { b[b.size() - 2] ^= 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.spoil(b);
        EXPECT_FALSE(parse_raw_packet(b));
    }
    // A command packet from the device parses like any other.
    EXPECT_TRUE(parse_raw_packet(build_raw_packet(PKT_CMD, 5, as_bytes("x"))));
}

TEST(Protocol, BuildRejectsValuesThatDoNotFit) {
    // Type must fit one byte, sequence id two bytes and payload length the 16-bit length field;
    // out-of-range values throw std::invalid_argument, while the maxima are accepted.
    EXPECT_THROW(build_raw_packet(256, 0, {}), std::invalid_argument);
    EXPECT_THROW(build_raw_packet(-1, 0, {}), std::invalid_argument);
    EXPECT_THROW(build_raw_packet(0, 65536, {}), std::invalid_argument);
    EXPECT_THROW(build_raw_packet(0, -1, {}), std::invalid_argument);
    EXPECT_THROW(build_raw_packet(0, 0, Bytes(65536)), std::invalid_argument);
    EXPECT_NO_THROW(build_raw_packet(255, 65535, Bytes(65535)));
}

TEST(Protocol, CommandPayloads) {
    // A command payload is the command name followed by its argument bytes; 00 0F 42 40 is 1000000
    // big-endian, the only rate BAUD_SEQUENCE holds.
    const auto pkt = parse_raw_packet(*decode_from_rx(without_delim(build_cmd_frame(9, CMD_SET_BAUD, hex("00 0F 42 40")))));
    ASSERT_TRUE(pkt);
    EXPECT_EQ(pkt->payload, (Bytes{'S', 'e', 't', 'B', 'a', 'u', 'd', 0x00, 0x0F, 0x42, 0x40}));
    EXPECT_EQ(pkt->pkt_type, PKT_CMD);
    EXPECT_EQ(BAUD_SEQUENCE.size(), 1u);
    EXPECT_EQ(BAUD_SEQUENCE[0], 1000000);
}

TEST(Protocol, AckAndNack) {
    const Packet ack{PKT_RESP, 1, to_bytes("OK:GetDevice")};
    // is_ack needs a RESP packet whose payload is exactly OK: plus the command name, so both a
    // shortened and a lengthened name fail.
    EXPECT_TRUE(is_ack(ack, "GetDevice"));
    EXPECT_FALSE(is_ack(ack, "GetDevic"));
    EXPECT_FALSE(is_ack(ack, "GetDevices"));
    EXPECT_FALSE(is_ack(ack, "HasMenu"));
    EXPECT_FALSE(is_ack(Packet{PKT_RESP, 1, to_bytes("OK:GetDeviceX")}, "GetDevice"));
    EXPECT_FALSE(is_ack(Packet{PKT_STREAM, 1, to_bytes("OK:GetDevice")}, "GetDevice"));

    struct Case {
        std::uint8_t type;
        const char* payload;
        bool nack;
    };
    // is_nack accepts only RESP packets starting with ?: or NR:; the marker without its colon,
    // other packet types and an empty payload do not count.
    const Case cases[] = {{PKT_RESP, "?:HasMenu", true}, {PKT_RESP, "NR:", true},     {PKT_RESP, "?:", true},
                          {PKT_RESP, "NR", false},       {PKT_RESP, "?", false},      {PKT_RESP, "OK:HasMenu", false},
                          {PKT_CMD, "?:x", false},       {PKT_STREAM, "NR:x", false}, {PKT_RESP, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(is_nack(Packet{c.type, 0, to_bytes(c.payload)}), c.nack);
    }
}

// ---- controller forms ----

TEST(Protocol, BinaryCtrlToList) {
    // Each byte becomes eight entries, most significant bit first, '1' for a set bit and NUL for a
    // clear one: 0xA5 = 10100101.
    EXPECT_EQ(binary_ctrl_to_list(hex("A5")), std::string("1\0" "1\0\0" "1\0" "1", 8));
    EXPECT_EQ(binary_ctrl_to_list({}), "");
    EXPECT_EQ(binary_ctrl_to_list(hex("FF 00 01")).size(), 24u);
}

TEST(Protocol, ExpectedCtrlBytes) {
    // Each count is one eighth of that type's legacy frame length (8, 16, 32, 64 bytes); unknown
    // names, including gc, give 0.
    const std::pair<const char*, int> cases[] = {{"nes", 1}, {"snes", 2}, {"n64", 4}, {"gamecube", 8},
                                                 {"classiccontroller", 8}, {"", 0}, {"gc", 0}};
    for (const auto& [type, n] : cases) EXPECT_EQ(expected_ctrl_bytes(type), n) << type;
}

TEST(Protocol, DetectLegacyCtrl) {
    Bytes mixed(8, 0x31);
    mixed[3] = 0x30;
    // A legacy controller frame consists of 0x31 and 0x00 bytes at one of the lengths 8, 16, 32 or
    // 64; any other byte such as 0x30, or any other length, is rejected.
    const std::pair<Bytes, std::optional<std::string>> cases[] = {
        {Bytes(8, 0x31), "nes"},      {Bytes(16, 0x00), "snes"}, {Bytes(32, 0x31), "n64"}, {Bytes(64, 0x00), "gamecube"},
        {mixed, std::nullopt},        {Bytes(12, 0x31), std::nullopt}, {Bytes{}, std::nullopt}, {Bytes(9, 0x31), std::nullopt}};
    for (const auto& [frame, want] : cases) EXPECT_EQ(detect_legacy_ctrl(frame), want) << frame.size();
    EXPECT_EQ(legacy_ctrl_to_list(hex("31 00 31")), std::string("1\0" "1", 3));
}

TEST(Protocol, DetectLegacyAscii) {
    // Terminal text must end in 0x0D; a NUL or a byte with the high bit set rejects it, while 0x7F
    // is still accepted.
    const std::pair<Bytes, bool> cases[] = {{hex("0D"), true},         {{}, false},
                                            {to_bytes("AB"), false},  {to_bytes("AB\r"), true},
                                            {hex("41 00 0D"), false}, {hex("41 80 0D"), false},
                                            {hex("7F 0D"), true}};
    for (const auto& [frame, want] : cases) EXPECT_EQ(detect_legacy_ascii(frame), want);
}

Bytes wii_frame(std::uint8_t kind, ByteView report) {
    // Six report bytes give 2 + 32 + 12 = 46 bytes and eight give 50, the two lengths the
    // converter handles.
    Bytes f{kind, 0xFF};
    for (int i = 0; i < 16; ++i) f.insert(f.end(), {0x00, 0x00});
    for (const std::uint8_t b : report) {
        f.push_back(b & 0xF0);
        f.push_back(static_cast<std::uint8_t>(b << 4));
    }
    return f;
}

TEST(Protocol, LegacyWiiFrames) {
    const Bytes example = hex("01 FF" "0000000000000000000000000000000000000000000000000000000000000000" "A0 00 20 00 10 00 00 00 F0 F0 F0 F0");
    ASSERT_EQ(example.size(), 46u);
    ASSERT_EQ(example, wii_frame(1, hex("A0 20 10 00 FF FF")));
    struct Case {
        const char* what;
        Bytes frame;
        std::optional<Bytes> out;
    };
    // Kinds 1 and 2 read six report bytes and ignore extras. Kind 3 needs eight and fails in the
    // 46-byte form or when bit 0 of its seventh report byte is clear. Every output is eight bytes,
    // expanded to a 64-entry list.
    const Case cases[] = {
        {"worked example", example, hex("82 84 82 84 00 00 01 00")},
        {"a pressed", wii_frame(1, hex("A0 20 10 00 FF EF")), hex("82 84 82 84 00 00 01 10")},
        {"all zero: every button", wii_frame(2, hex("00 00 00 00 00 00")), hex("00 00 00 00 00 00 FF FF")},
        {"all ones", wii_frame(1, hex("FF FF FF FF FF FF")), hex("FF FF FF FF FF FF 01 00")},
        {"kind 3", wii_frame(3, hex("80 80 80 80 00 00 FF EF")), hex("80 80 80 80 00 00 01 10")},
        {"kind 3, bit 0 clear", wii_frame(3, hex("80 80 80 80 00 00 FE EF")), std::nullopt},
        {"kind 3 in 46 bytes", wii_frame(3, hex("80 80 80 80 00 00")), std::nullopt},
        {"kind 1 in 50 bytes uses six", wii_frame(1, hex("A0 20 10 00 FF FF 12 34")), hex("82 84 82 84 00 00 01 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(detect_legacy_wii_packet(c.frame));
        const auto got = legacy_wii_to_type_and_list(c.frame);
        if (!c.out) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(got->first, "classiccontroller");
        EXPECT_EQ(got->second, binary_ctrl_to_list(*c.out));
    }
    EXPECT_EQ(legacy_wii_to_type_and_list(wii_frame(1, hex("A0 20 10 00 FF EF")))->second[59], '1');

    Bytes not_ff = example;
    not_ff[1] = 0xFE;
    // Detection looks only at kind, length and empty low nibbles, so a second byte other than 0xFF
    // is detected yet cannot be converted.
    EXPECT_TRUE(detect_legacy_wii_packet(not_ff));
    EXPECT_FALSE(legacy_wii_to_type_and_list(not_ff));
    Bytes low_nibble = example;
    low_nibble[40] = 0x01;
    EXPECT_FALSE(detect_legacy_wii_packet(low_nibble));
    Bytes kind4 = example;
    kind4[0] = 4;
    EXPECT_FALSE(detect_legacy_wii_packet(kind4));
    EXPECT_FALSE(detect_legacy_wii_packet(Bytes(47, 0)));
    EXPECT_FALSE(detect_legacy_wii_packet({}));
}

TEST(Protocol, ScaleBits) {
    const std::tuple<std::int64_t, int, int> cases[] = {{0, 6, 0},   {63, 6, 255}, {32, 6, 130}, {31, 6, 125}, {16, 5, 132},
                                                        {15, 5, 123}, {1, 5, 8},    {40, 5, 255}, {-3, 5, 0},   {7, 0, 0}};
    // Expected values match v × 255 / (2^bits − 1) rounded and clamped: 32 × 255 / 63 ≈ 129.5
    // gives 130 and 31 gives 125; 40 exceeds 31 and gives 255, negatives and zero bits give 0.
    for (const auto& [v, bits, want] : cases) EXPECT_EQ(_scale_bits_to_u8(v, bits), want) << v << "/" << bits;
}

TEST(Protocol, DetectorsNeverOverlap) {
    const Bytes frames[] = {Bytes(8, 0x31), Bytes(64, 0), to_bytes("hello\r"), wii_frame(1, hex("A0 20 10 00 FF FF")),
                            without_delim(build_cmd_frame(1, CMD_GET_DEVICE)), without_delim(encode_for_tx(build_raw_packet(2, 0, run_of(254))))};
    for (const auto& f : frames) {
        // At most one legacy detector may accept any frame, and the last two frames, both encoded
        // packets, must match none of them.
        const int hits = (detect_legacy_ctrl(f) ? 1 : 0) + (detect_legacy_wii_packet(f) ? 1 : 0) + (detect_legacy_ascii(f) ? 1 : 0);
        EXPECT_LE(hits, 1);
    }
    for (std::size_t i = 4; i < 6; ++i) {
        EXPECT_FALSE(detect_legacy_ctrl(frames[i]));
        EXPECT_FALSE(detect_legacy_wii_packet(frames[i]));
        EXPECT_FALSE(detect_legacy_ascii(frames[i]));
    }
}

// ---- firmware footer and MemPak CRC ----

Bytes firmware_file(std::string_view fwid, ByteView fwfn, bool good_crc = true, bool good_inv = true) {
    // Lays out a whole file: FW_TOTAL_SIZE image bytes, a 64-byte id, 8 fwfn bytes, then the
    // CRC-32 of all preceding bytes and its complement, each little-endian; the flags spoil one
    // stored value.
    Bytes f(FW_FILE_FOOTER_SIZE, 0);
    for (std::size_t i = 0; i < FW_TOTAL_SIZE; ++i) f[i] = static_cast<std::uint8_t>(i * 7);
    std::copy(fwid.begin(), fwid.end(), f.begin() + FW_TOTAL_SIZE);
    std::copy(fwfn.begin(), fwfn.end(), f.begin() + FW_TOTAL_SIZE + 64);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, f.data(), static_cast<uInt>(FW_TOTAL_SIZE + 72)));
    std::uint32_t inv = ~crc;
    if (!good_crc) crc ^= 1;
    if (!good_inv) inv ^= 0x100;
    for (int i = 0; i < 4; ++i) {
        f[FW_TOTAL_SIZE + 72 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        f[FW_TOTAL_SIZE + 76 + i] = static_cast<std::uint8_t>(inv >> (8 * i));
    }
    return f;
}

TEST(Protocol, FirmwareFooter) {
    EXPECT_EQ(FW_TOTAL_SIZE, 124928u);
    EXPECT_EQ(FW_FOOTER_SIZE, 80u);
    EXPECT_EQ(FW_FILE_FOOTER_SIZE, 125008u);
    // Only exactly FW_TOTAL_SIZE + FW_FOOTER_SIZE = 125008 bytes is parsed; one byte more or less,
    // or none, returns nothing.
    EXPECT_FALSE(parse_fw_footer(Bytes(125007)));
    EXPECT_FALSE(parse_fw_footer(Bytes(125009)));
    EXPECT_FALSE(parse_fw_footer({}));

    const Bytes fwfn = hex("01 0A 00 5A 51 47 43 4E");
    const auto good = parse_fw_footer(firmware_file("Adapter 1.10.0", fwfn));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->fwid_str, "Adapter 1.10.0");
    EXPECT_EQ(good->fwfn, fwfn);
    EXPECT_TRUE(good->crc_ok);

    Bytes flipped = firmware_file("x", fwfn);
    flipped[1000] ^= 0x10;
    // crc_ok needs the stored CRC to match the image, id and fwfn bytes and the following word to
    // be its complement; damaging any of them clears it.
    EXPECT_FALSE(parse_fw_footer(flipped)->crc_ok);
    Bytes flipped_fwfn = firmware_file("x", fwfn);
    flipped_fwfn[FW_TOTAL_SIZE + 70] ^= 1;
    EXPECT_FALSE(parse_fw_footer(flipped_fwfn)->crc_ok);
    EXPECT_FALSE(parse_fw_footer(firmware_file("x", fwfn, false, true))->crc_ok);
    EXPECT_FALSE(parse_fw_footer(firmware_file("x", fwfn, true, false))->crc_ok);

    // An all-zero file still parses, but crc_ok is false because a stored value and its complement
    // cannot both be zero.
    const auto zeros = parse_fw_footer(Bytes(FW_FILE_FOOTER_SIZE, 0));
    ASSERT_TRUE(zeros);
    EXPECT_FALSE(zeros->crc_ok);
    EXPECT_EQ(zeros->fwid_str, "");
    EXPECT_EQ(zeros->fwfn, Bytes(8, 0));

    const std::string full(64, 'Q');
    // The id is read up to its first NUL or across all 64 bytes; a byte that is not valid UTF-8,
    // like a lone 0xE9, becomes U+FFFD, while 0x01 is kept.
    EXPECT_EQ(parse_fw_footer(firmware_file(full, fwfn))->fwid_str, full);
    EXPECT_EQ(parse_fw_footer(firmware_file(std::string("ab\0cd", 5), fwfn))->fwid_str, "ab");
    EXPECT_EQ(parse_fw_footer(firmware_file("caf\xE9 \x01", fwfn))->fwid_str, "caf\uFFFD \x01");
}

TEST(Protocol, MempakCrc) {
    EXPECT_EQ(mempak_crc({}), 0x00);
    EXPECT_EQ(mempak_crc(Bytes(32, 0)), 0x00);
    EXPECT_EQ(mempak_crc(Bytes(32, 0xFF)), 0x0A);
    EXPECT_EQ(mempak_crc(as_bytes("123456789")), 0x2A);
    const Bytes head{0x00, 0x85, 0x8F, 0x0A, 0x9B, 0x1E, 0x14, 0x91};
    // The first eight entries and entry 255 are pinned, so any change to MEMPAK_CRC_TABLE shows up
    // here.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), MEMPAK_CRC_TABLE.begin()));
    EXPECT_EQ(MEMPAK_CRC_TABLE[255], 0x8D);
}

}  // namespace
}  // namespace korvi
