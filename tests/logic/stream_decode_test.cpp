// The GetData dispatch: what each kind of packet leaves in SharedState, the
// shadow's life cycle, the outcome texts and the key-binding calls.
#include "logic/stream_decode.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "device/keybind_sink.h"
#include "support/oled_encoders.h"
#include "util/debug.h"

namespace korvi {
namespace {

using Buf = std::vector<std::uint8_t>;
using test::OledCodec;

// A key-binding sink that records each update and counts each release_all. Each call also tries
// the shared lock: if it cannot be taken, the dispatcher was holding it during the call, and
// lock_was_free stays false from then on. A lock it does take is released at once.
struct RecordingSink : KeybindSink {
    std::vector<std::pair<std::string, PacketList>> updates;
    int releases = 0;
    SharedState* shared = nullptr;
    bool lock_was_free = true;
    void check_lock() {
        if (shared && !shared->lock.try_lock()) {
            lock_was_free = false;
        } else if (shared) {
            shared->lock.unlock();
        }
    }
    void update(std::string_view ctrl_type, const PacketList& packet) override {
        check_lock();
        updates.emplace_back(std::string(ctrl_type), packet);
    }
    void release_all() override {
        check_lock();
        ++releases;
    }
};

// Copies the text's characters with no terminating zero. joined appends b to a copy of a and is
// used to build "prefix:" plus data.
Buf bytes(std::string_view text) { return Buf(text.begin(), text.end()); }
Buf joined(Buf a, const Buf& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The clock starts at 5000 ns, and feed moves it 1000 ns before each dispatch. Every packet thus
// gets its own time, so a new stamp can be told from an old one.
class Dispatch : public ::testing::Test {
protected:
    SharedState shared;
    RecordingSink sink;
    ScreenShadow shadow;
    util::ManualClock clock{5'000};
    // Declared after the members it refers to, so they are built before the context is.
    StreamDecodeContext ctx{shared, shadow, sink, clock};

    // Gives the sink the state whose lock it checks.
    void SetUp() override { sink.shared = &shared; }
    void feed(const Buf& payload) {
        clock.advance_ns(1000);
        dispatch_getdata_response(ctx, payload);
    }
    std::string parse() { return shared.dbg_last_getdata_parse; }
    // A full frame needs no previous picture, so the old frame passed is empty.
    void full_frame(const Buf& pic) { feed(test::oled_getdata(OledCodec::Pixels, {}, pic)); }
};

// A screen of 0 × 0 falls back to 1024 bytes. The recorded length 13 + 1024 is "ScreenPixels:" (12
// letters and a colon) plus the pixels. The shadow and the published picture are separate buffers.
// The controller packet is dropped, but ctrl_type and ctrl_timestamp are kept.
TEST_F(Dispatch, ScreenPixelsWithUnknownSizeTakesTheDefault) {
    shared.screen_w = 0;
    shared.screen_h = 0;
    shared.ctrl_type = "n64";
    shared.ctrl_timestamp = 77;
    shared.ctrl_packet = PacketList(32, '\0');
    const Buf pic = test::text_like_picture();
    full_frame(pic);
    ASSERT_TRUE(shared.menu_pixels);
    EXPECT_EQ(*shared.menu_pixels, pic);
    ASSERT_TRUE(shadow.frame());
    EXPECT_EQ(*shadow.frame(), pic);
    EXPECT_NE(shadow.frame()->data(), shared.menu_pixels->data());
    EXPECT_TRUE(shared.menu_open);
    EXPECT_FALSE(shared.ctrl_packet);
    EXPECT_EQ(shared.ctrl_type, "n64");
    EXPECT_EQ(shared.ctrl_timestamp, 77);
    EXPECT_EQ(parse(), "ScreenPixels OK (1024B)");
    EXPECT_EQ(shared.dbg_last_getdata_prefix, "ScreenPixels");
    EXPECT_EQ(shared.dbg_last_getdata_len, 13 + 1024);

    const auto kept = shared.menu_pixels;
    // A payload one byte short is refused: the published picture and the shadow both stay as they
    // were.
    feed(joined(bytes("ScreenPixels:"), Buf(1023, 1)));
    EXPECT_EQ(parse(), "ScreenPixels BAD len=1023 expected=1024");
    EXPECT_EQ(shared.menu_pixels, kept);
    EXPECT_EQ(*shadow.frame(), pic);
}

TEST_F(Dispatch, HalfHeightScreenExpects512) {
    // With a height of 32 the expected full frame is 512 bytes, half of 1024.
    shared.screen_h = 32;
    feed(joined(bytes("ScreenPixels:"), Buf(1024, 1)));
    EXPECT_EQ(parse(), "ScreenPixels BAD len=1024 expected=512");
    feed(joined(bytes("ScreenPixels:"), Buf(512, 1)));
    EXPECT_EQ(parse(), "ScreenPixels OK (512B)");
    // The page delta follows the screen; the fixed-layout codecs refuse the short shadow.
    feed(joined(bytes("ScreenPD:"), joined({0x02}, Buf(128, 9))));
    EXPECT_EQ(parse(), "ScreenPD OK (129B)");
    EXPECT_EQ((*shared.menu_pixels)[128], 9);
    feed(joined(bytes("ScreenD8:"), Buf(16, 0)));
    EXPECT_EQ(parse(), "ScreenD8 decode error (16B)");
    // The refused D8 delta leaves the 512-byte shadow unchanged.
    EXPECT_EQ(shadow.frame()->size(), 512u);
}

// The outcome text gives the compressed size, an arrow, and the 1024-byte result.
TEST_F(Dispatch, RleOutcomeShowsBothSizes) {
    const Buf pic = test::text_like_picture();
    const Buf payload = test::encode_oled(OledCodec::Rle, {}, pic);
    feed(joined(bytes("ScreenRLE:"), payload));
    EXPECT_EQ(parse(), "ScreenRLE OK (" + std::to_string(payload.size()) +
                           "B\u2192"
                           "1024B)");
    EXPECT_EQ(*shared.menu_pixels, pic);
    Buf eight;
    // Eight {FF, 00} pairs make 16 bytes. Cutting to 15 leaves half a pair, and that decode is
    // refused with the previous picture kept.
    for (int i = 0; i < 8; ++i) eight.insert(eight.end(), {0xFF, 0x00});
    feed(joined(bytes("ScreenRLE:"), Buf(eight.begin(), eight.begin() + 15)));
    EXPECT_EQ(parse(), "ScreenRLE decode error (15B)");
    EXPECT_EQ(*shared.menu_pixels, pic);
}

// Every delta prefix: refused without a shadow with its own text, then applied.
struct DeltaCase {
    OledCodec codec;
    const char* no_shadow;
};
[[maybe_unused]] void PrintTo(const DeltaCase& c, std::ostream* os) { *os << test::oled_name(c.codec); }

class DeltaPrefixes : public Dispatch, public ::testing::WithParamInterface<DeltaCase> {};

// Before any full frame the delta is refused and nothing is published. After frame a it applies
// and the outcome counts only the data after the prefix. A delta cut by one byte fails without
// touching the shadow, and the next delta builds on b. A controller frame or cNone then drops the
// shadow, so the same delta is refused again.
TEST_P(DeltaPrefixes, ShadowLifeCycle) {
    const auto& c = GetParam();
    const Buf a = test::text_like_picture();
    const Buf b = test::with_pixel_flipped(a, 64, 33);
    const Buf delta = test::oled_getdata(c.codec, a, b);

    feed(delta);
    EXPECT_EQ(parse(), c.no_shadow);
    EXPECT_FALSE(shared.menu_pixels);
    EXPECT_FALSE(shared.menu_open);

    full_frame(a);
    feed(delta);
    const std::size_t data_len = delta.size() - test::oled_prefix(c.codec).size();
    EXPECT_EQ(parse(), test::oled_name(c.codec) + " OK (" + std::to_string(data_len) + "B)");
    EXPECT_EQ(*shared.menu_pixels, b);
    EXPECT_EQ(*shadow.frame(), b);

    // A failed delta keeps the old shadow; the next one builds on it.
    const Buf cut(delta.begin(), delta.end() - 1);
    feed(cut);
    EXPECT_EQ(parse(), test::oled_name(c.codec) + " decode error (" + std::to_string(data_len - 1) + "B)");
    EXPECT_EQ(*shadow.frame(), b);
    const Buf next = test::with_pixel_flipped(b, 0, 0);
    feed(test::oled_getdata(c.codec, b, next));
    EXPECT_EQ(*shared.menu_pixels, next);

    feed(test::ctrl_getdata("nes", Buf{0x80}));
    feed(delta);
    EXPECT_EQ(parse(), c.no_shadow);
    full_frame(a);
    feed(bytes("cNone:"));
    feed(delta);
    EXPECT_EQ(parse(), c.no_shadow);
}

INSTANTIATE_TEST_SUITE_P(
    All, DeltaPrefixes,
    ::testing::Values(
        DeltaCase{OledCodec::PageDelta, "ScreenPD: no shadow (no full frame yet)"},
        DeltaCase{OledCodec::QuarterDelta, "ScreenQD: no shadow (no full frame yet)"},
        DeltaCase{OledCodec::D8, "ScreenD8: no shadow (no full frame yet)"},
        DeltaCase{OledCodec::D8I, "ScreenD8I: no shadow (no full frame yet)"},
        DeltaCase{OledCodec::D16, "ScreenD16: no shadow (no full frame yet)"},
        DeltaCase{OledCodec::D16I, "ScreenD16I: no shadow (no full frame yet)"},
        DeltaCase{OledCodec::D4, "ScreenD4: no shadow"}, DeltaCase{OledCodec::D4I, "ScreenD4I: no shadow"},
        DeltaCase{OledCodec::D8x4, "ScreenD8x4: no shadow"}, DeltaCase{OledCodec::D8x4I, "ScreenD8x4I: no shadow"},
        DeltaCase{OledCodec::D16x4, "ScreenD16x4: no shadow"}, DeltaCase{OledCodec::D16x4I, "ScreenD16x4I: no shadow"},
        DeltaCase{OledCodec::Row, "ScreenRow: no shadow"}, DeltaCase{OledCodec::RowI, "ScreenRowI: no shadow"}),
    [](const auto& info) { return test::oled_name(info.param.codec); });

// `taken` holds what was published after the full frame. The D8 delta publishes a new picture and
// leaves `taken` still blank.
TEST_F(Dispatch, PublishedPictureIsNeverChangedByLaterDeltas) {
    const Buf a = test::blank_picture();
    full_frame(a);
    const Picture taken = shared.menu_pixels;
    feed(test::oled_getdata(OledCodec::D8, a, test::full_picture()));
    EXPECT_EQ(*taken, a);
    EXPECT_EQ(*shared.menu_pixels, test::full_picture());
}

// Controller frames.
struct CtrlCase {
    const char* prefix;
    const char* type;
    std::size_t bytes;
};
[[maybe_unused]] void PrintTo(const CtrlCase& c, std::ostream* os) { *os << c.prefix; }

class CtrlPrefixes : public Dispatch, public ::testing::WithParamInterface<CtrlCase> {};

// One byte too many is refused: there is no sink update and the screen stays. The exact length is
// accepted: the packet has bytes × 8 positions, all '1' because every bit of 0xFF is set (cNES:
// 8). It is stamped with the feed's time, clears the screen state and the legacy flag, reaches the
// sink once, and is sent while the shared lock is free.
TEST_P(CtrlPrefixes, AcceptsExactLengthOnly) {
    const auto& c = GetParam();
    full_frame(test::checkerboard_picture());
    shared.legacy_ascii_live = true;
    feed(joined(bytes(c.prefix), Buf(c.bytes + 1, 0xFF)));
    EXPECT_EQ(parse(),
              std::string(c.type) + " BAD len=" + std::to_string(c.bytes + 1) + " expected=" + std::to_string(c.bytes));
    EXPECT_TRUE(sink.updates.empty());
    EXPECT_TRUE(shared.menu_pixels);

    feed(joined(bytes(c.prefix), Buf(c.bytes, 0xFF)));
    EXPECT_EQ(parse(), std::string(c.type) + " OK (" + std::to_string(c.bytes) + "B)");
    EXPECT_EQ(shared.ctrl_type, c.type);
    ASSERT_TRUE(shared.ctrl_packet);
    EXPECT_EQ(*shared.ctrl_packet, PacketList(c.bytes * 8, '1'));
    EXPECT_EQ(shared.ctrl_timestamp, clock.now_ns());
    EXPECT_FALSE(shared.menu_pixels);
    EXPECT_FALSE(shadow.has_frame());
    EXPECT_FALSE(shared.menu_open);
    EXPECT_FALSE(shared.legacy_ascii_live);
    ASSERT_EQ(sink.updates.size(), 1u);
    EXPECT_EQ(sink.updates[0].first, c.type);
    EXPECT_EQ(sink.updates[0].second, *shared.ctrl_packet);
    EXPECT_TRUE(sink.lock_was_free);
}

INSTANTIATE_TEST_SUITE_P(All, CtrlPrefixes,
                         ::testing::Values(CtrlCase{"cGC:", "gamecube", 8}, CtrlCase{"cWCC:", "classiccontroller", 8},
                                           CtrlCase{"cN64:", "n64", 4}, CtrlCase{"cNES:", "nes", 1},
                                           CtrlCase{"cSNES:", "snes", 2}),
                         [](const auto& info) { return std::string(info.param.type); });

// In each byte bit 7 comes first: 0x80 sets position 0, and 0x01 in the second byte sets position
// 15. Positions with clear bits are expected as '\0'.
TEST_F(Dispatch, SnesBitsAreMostSignificantFirst) {
    feed(joined(bytes("cSNES:"), Buf{0x80, 0x01}));
    PacketList want(16, '\0');
    want[0] = '1';
    want[15] = '1';
    EXPECT_EQ(*shared.ctrl_packet, want);
}

// ctrl_type keeps the empty value of a fresh SharedState.
TEST_F(Dispatch, N64ShortDataIsRefused) {
    feed(joined(bytes("cN64:"), Buf{1, 2, 3}));
    EXPECT_EQ(parse(), "n64 BAD len=3 expected=4");
    EXPECT_TRUE(sink.updates.empty());
    EXPECT_EQ(shared.ctrl_type, "");
}

// Trailing bytes after "cNone:" are accepted; the recorded length 8 is 6 prefix bytes plus 2. Each
// round stamps all three times with the clock's current time, clears the controller, screen and
// legacy state, and calls release_all once more.
TEST_F(Dispatch, NoControllerStampsAndReleasesEachTime) {
    feed(joined(bytes("cN64:"), Buf{1, 2, 3, 4}));
    shared.legacy_ascii_live = true;
    for (int round = 1; round <= 3; ++round) {
        feed(joined(bytes("cNone:"), Buf{0xDE, 0xAD}));
        const std::int64_t now = clock.now_ns();
        EXPECT_EQ(shared.ctrl_type, "");
        EXPECT_FALSE(shared.ctrl_packet);
        EXPECT_EQ(shared.ctrl_timestamp, now);
        EXPECT_EQ(shared.last_valid_pkt_ns, now);
        EXPECT_EQ(shared.last_stream_pkt_ns, now);
        EXPECT_FALSE(shared.menu_pixels);
        EXPECT_FALSE(shared.legacy_ascii_live);
        EXPECT_EQ(shared.dbg_last_getdata_prefix, "cNone");
        EXPECT_EQ(shared.dbg_last_getdata_len, 8);
        EXPECT_EQ(parse(), "cNone OK");
        EXPECT_EQ(sink.releases, round);
    }
    EXPECT_TRUE(sink.lock_was_free);
}

// Only a changed controller state is new input for the render thread; the
// key bindings still see every frame.
TEST_F(Dispatch, ControllerStampMovesOnlyWithTheState) {
    full_frame(test::checkerboard_picture());
    struct Step {
        const char* name;
        Buf payload;
        bool new_stamp;
    };
    // The three states differ in one byte each: the first byte (a button), then the third byte
    // (the stick).
    const Buf gc_rest = joined(bytes("cGC:"), Buf{0, 0x80, 0x80, 0x80, 0x80, 0x80, 0, 0});
    const Buf gc_a = joined(bytes("cGC:"), Buf{0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0, 0});
    const Buf gc_stick = joined(bytes("cGC:"), Buf{0x01, 0x80, 0x90, 0x80, 0x80, 0x80, 0, 0});
    const Step steps[] = {
        {"first frame after a screen", gc_rest, true},
        {"the same state again", gc_rest, false},
        {"and again", gc_rest, false},
        {"a button", gc_a, true},
        {"held", gc_a, false},
        {"a stick moves", gc_stick, true},
        {"an analog moves", joined(bytes("cGC:"), Buf{0x01, 0x80, 0x90, 0x80, 0x80, 0x80, 0x40, 0}), true},
        {"a bad length changes nothing", joined(bytes("cGC:"), Buf{1, 2}), false},
        {"the same bits as another type", joined(bytes("cWCC:"), Buf{0x01, 0x80, 0x90, 0x80, 0x80, 0x80, 0x40, 0}),
         true},
        {"no controller", bytes("cNone:"), true},
        {"the state from before the unplug", gc_stick, true},
        {"a screen frame in between", {}, false},
        {"the same state after the screen", gc_stick, true},
    };
    // The sink sees every accepted controller frame, repeats included, so this count rises even
    // when the stamp does not move.
    std::size_t updates = sink.updates.size();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::int64_t before = shared.ctrl_timestamp;
        // A row is identified as the bad-length case by its name.
        const bool bad = std::string_view(step.name).starts_with("a bad");
        if (step.payload.empty())
            full_frame(test::checkerboard_picture());
        else
            feed(step.payload);
        EXPECT_EQ(shared.ctrl_timestamp, step.new_stamp ? clock.now_ns() : before);
        // Rows that send no controller update are the screen step (empty payload), the bad length,
        // and cNone, which releases rather than updates.
        const bool ctrl = !step.payload.empty() && !bad && std::string_view(step.name) != "no controller";
        if (ctrl) ++updates;
        EXPECT_EQ(sink.updates.size(), updates);
    }
}

// The same packets go through a context with the test sink and one with a sink that does nothing.
// Controller state and outcome text match, so what lands in SharedState does not depend on the
// sink. Both contexts share the clock, which is not moved here.
TEST_F(Dispatch, WithoutEngineStateChangesAlike) {
    SharedState other;
    ScreenShadow other_shadow;
    NullKeybindSink no_engine;
    StreamDecodeContext bare{other, other_shadow, no_engine, clock};
    for (const Buf& p : {joined(bytes("cGC:"), Buf(8, 0x0F)), bytes("cNone:"), joined(bytes("cNES:"), Buf{0x01})}) {
        dispatch_getdata_response(ctx, p);
        dispatch_getdata_response(bare, p);
        EXPECT_EQ(other.ctrl_type, shared.ctrl_type);
        EXPECT_EQ(other.ctrl_packet, shared.ctrl_packet);
        EXPECT_EQ(other.dbg_last_getdata_parse, shared.dbg_last_getdata_parse);
    }
}

// The trace of prefixes that match nothing.
struct UnknownCase {
    const char* name;
    Buf payload;
    std::string prefix_text;
};
[[maybe_unused]] void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.name; }

class Unknown : public Dispatch, public ::testing::WithParamInterface<UnknownCase> {};

// After a full frame, an unmatched prefix records its text and the whole payload length and leaves
// the picture as it was.
TEST_P(Unknown, RecordsPrefixAndRefuses) {
    const auto& c = GetParam();
    full_frame(test::blank_picture());
    const auto kept = shared.menu_pixels;
    feed(c.payload);
    EXPECT_EQ(shared.dbg_last_getdata_prefix, c.prefix_text);
    EXPECT_EQ(shared.dbg_last_getdata_len, static_cast<std::int64_t>(c.payload.size()));
    EXPECT_EQ(parse(), "unknown prefix");
    EXPECT_EQ(shared.menu_pixels, kept);
}

// The matching is case-sensitive and keeps a trailing space. A leading colon gives an empty
// prefix. Each byte above 0x7F becomes one U+FFFD, so two such bytes give two.
INSTANTIATE_TEST_SUITE_P(All, Unknown,
                         ::testing::Values(UnknownCase{"no_colon", bytes("abc"), "<no-colon>"},
                                           UnknownCase{"empty", {}, "<no-colon>"},
                                           UnknownCase{"leading_colon", bytes(":ScreenPixels:"), ""},
                                           UnknownCase{"other_case", bytes("screenpixels:xyz"), "screenpixels"},
                                           UnknownCase{"no_colon_known_name", bytes("ScreenPixels"), "<no-colon>"},
                                           UnknownCase{"high_bytes", Buf{'c', 0xC3, 0xA9, ':', 1}, "c\uFFFD\uFFFD"},
                                           UnknownCase{"cNone_space", bytes("cNone :"), "cNone "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, NoColonDebugLineIsHex) {
    std::vector<std::string> lines;
    // Captures debug lines only while debug output is on around the two feeds, then restores both
    // settings.
    util::set_debug_sink([&](const std::string& l) { lines.push_back(l); });
    util::set_debug(true);
    feed(bytes("abc"));
    feed({});
    util::set_debug(false);
    util::set_debug_sink({});
    ASSERT_EQ(lines.size(), 2u);
    // The data after the missing colon is logged as lowercase hex, "abc" giving 616263, and an
    // empty payload leaves nothing after the colon.
    EXPECT_EQ(lines[0], "[Logic] GetData response with no colon: 616263");
    EXPECT_EQ(lines[1], "[Logic] GetData response with no colon: ");
}

}  // namespace
}  // namespace korvi
