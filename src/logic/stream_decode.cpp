/*
 * Decodes each GetData payload by its prefix before the first colon and publishes the result to
 * SharedState. Screen prefixes go to handle_screen, which builds a full frame in one of three
 * ways: raw, by run-length decoding, or by a delta codec applied to the screen shadow. It then
 * publishes that frame as the menu picture and keeps a copy as the next shadow. "cNone" clears the
 * controller, picture and shadow and releases all key bindings. A controller prefix from
 * CTRL_TYPE_TABLE has its length checked, its packet published and the key-binding engine fed. A
 * failed decode changes only dbg_last_getdata_parse.
 */
#include "logic/stream_decode.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ctrl_types.h"
#include "device/keybind_sink.h"
#include "device/protocol.h"
#include "logic/log_tag.h"
#include "logic/oled_codecs.h"
#include "util/debug.h"
#include "util/text.h"

namespace korvi {

namespace {

// Used while SharedState holds zero for the screen size.
inline constexpr std::int64_t DEFAULT_SCREEN_W = 128;
inline constexpr std::int64_t DEFAULT_SCREEN_H = 64;

// Links a delta prefix to its codec and to the outcome text shown when no shadow exists yet.
struct DeltaPrefix {
    std::string_view name;
    DeltaCodec* codec;
    std::string_view no_shadow_text;
};

// Only the first six say "(no full frame yet)"; the device's later codecs were
// added with the shorter text and the trace keeps them apart.
constexpr DeltaPrefix DELTA_PREFIXES[] = {
    {"ScreenPD", _px_page_delta_decode, "ScreenPD: no shadow (no full frame yet)"},
    {"ScreenQD", _px_quarter_delta_decode, "ScreenQD: no shadow (no full frame yet)"},
    {"ScreenD8", _px_d8_decode, "ScreenD8: no shadow (no full frame yet)"},
    {"ScreenD8I", _px_d8i_decode, "ScreenD8I: no shadow (no full frame yet)"},
    {"ScreenD16", _px_d16_decode, "ScreenD16: no shadow (no full frame yet)"},
    {"ScreenD16I", _px_d16i_decode, "ScreenD16I: no shadow (no full frame yet)"},
    {"ScreenD4", _px_d4_decode, "ScreenD4: no shadow"},
    {"ScreenD4I", _px_d4i_decode, "ScreenD4I: no shadow"},
    {"ScreenD8x4", _px_d8x4_decode, "ScreenD8x4: no shadow"},
    {"ScreenD8x4I", _px_d8x4i_decode, "ScreenD8x4I: no shadow"},
    {"ScreenD16x4", _px_d16x4_decode, "ScreenD16x4: no shadow"},
    {"ScreenD16x4I", _px_d16x4i_decode, "ScreenD16x4I: no shadow"},
    {"ScreenRow", _px_row_decode, "ScreenRow: no shadow"},
    {"ScreenRowI", _px_rowi_decode, "ScreenRowI: no shadow"},
};

std::string size_text(std::size_t n) { return std::to_string(n); }

// Takes SharedState.lock itself, so callers must not hold it.
void set_parse(SharedState& shared, std::string text) {
    std::lock_guard guard(shared.lock);
    shared.dbg_last_getdata_parse = std::move(text);
}

void handle_screen(const StreamDecodeContext& ctx, std::string_view name, ByteView data, const DeltaPrefix* delta) {
    SharedState& shared = ctx.shared;
    std::int64_t w = 0;
    std::int64_t h = 0;
    {
        std::lock_guard guard(shared.lock);
        w = shared.screen_w != 0 ? shared.screen_w : DEFAULT_SCREEN_W;
        h = shared.screen_h != 0 ? shared.screen_h : DEFAULT_SCREEN_H;
    }
    // The shadow is this thread's own; codecs never write their shadow argument.
    const std::vector<std::uint8_t>* shadow = delta ? ctx.shadow.frame() : nullptr;
    // The byte size of one full frame at w by h, as full_frame_size gives it; raw frames must
    // match it and RLE must expand to it.
    const std::int64_t expected = full_frame_size(w, h);

    std::optional<PageBuffer> frame;
    std::string outcome;
    if (delta == nullptr && name == "ScreenPixels") {
        // Raw pixels are accepted only at exactly the expected length.
        if (static_cast<std::uint64_t>(expected) == data.size()) {
            frame.emplace(data.begin(), data.end());
            outcome = "ScreenPixels OK (" + size_text(data.size()) + "B)";
        } else {
            outcome = "ScreenPixels BAD len=" + size_text(data.size()) + " expected=" + std::to_string(expected);
        }
    } else if (delta == nullptr) {
        frame = _px_rle_decode(data, expected);
        outcome = frame ? "ScreenRLE OK (" + size_text(data.size()) + "B\xE2\x86\x92" + std::to_string(expected) + "B)"
                        : "ScreenRLE decode error (" + size_text(data.size()) + "B)";
    } else if (shadow == nullptr) {
        outcome = std::string(delta->no_shadow_text);
    } else {
        frame = delta->codec(data, *shadow, w, h);
        outcome = std::string(name) + (frame ? " OK (" : " decode error (") + size_text(data.size()) + "B)";
    }

    // On any failure the picture, shadow and menu state stay as they were.
    if (!frame) {
        set_parse(shared, std::move(outcome));
        return;
    }
    // Built outside the lock; the published picture is never changed again and
    // the shadow is a separate copy that later deltas start from.
    auto picture = std::make_shared<const std::vector<std::uint8_t>>(std::move(*frame));
    ctx.shadow.set(std::vector<std::uint8_t>(*picture));
    std::lock_guard guard(shared.lock);
    shared.menu_pixels = std::move(picture);
    shared.menu_open = true;
    // A screen frame means the menu is showing, so the controller packet is cleared.
    shared.ctrl_packet.reset();
    shared.dbg_last_getdata_parse = std::move(outcome);
}

// payload_len is the whole payload, prefix included, and is recorded as dbg_last_getdata_len.
void handle_no_controller(const StreamDecodeContext& ctx, std::size_t payload_len) {
    SharedState& shared = ctx.shared;
    // With no shadow, the next delta frame is refused until a full frame arrives.
    ctx.shadow.reset();
    {
        std::lock_guard guard(shared.lock);
        shared.ctrl_type.clear();
        shared.ctrl_packet.reset();
        shared.ctrl_timestamp = ctx.clock.now_ns();
        shared.menu_pixels.reset();
        shared.menu_open = false;
        shared.legacy_ascii_live = false;
        // cNone also counts as a valid packet and refreshes the stamp the stream loop's watchdog
        // reads.
        shared.last_valid_pkt_ns = ctx.clock.now_ns();
        shared.valid_pkt_count += 1;
        shared.last_stream_pkt_ns = ctx.clock.now_ns();
        shared.dbg_last_getdata_prefix = "cNone";
        shared.dbg_last_getdata_len = static_cast<std::int64_t>(payload_len);
        shared.dbg_last_getdata_parse = "cNone OK";
    }
    // Called after the lock is released, since no controller is present to hold any binding.
    ctx.keybinds.release_all();
}

void handle_controller(const StreamDecodeContext& ctx, std::string_view ctrl_type, ByteView data) {
    SharedState& shared = ctx.shared;
    const int expected = expected_ctrl_bytes(ctrl_type);
    // A wrong length is reported and dropped, leaving the published state and the shadow
    // unchanged.
    if (data.size() != static_cast<std::size_t>(expected)) {
        set_parse(shared, std::string(ctrl_type) + " BAD len=" + size_text(data.size()) +
                              " expected=" + std::to_string(expected));
        return;
    }
    PacketList packet = binary_ctrl_to_list(data);
    // A controller frame ends the menu picture, so later deltas need a fresh full frame.
    ctx.shadow.reset();
    {
        std::lock_guard guard(shared.lock);
        // The stamp tells the render thread there is something new to show: a
        // pad held still sends the same state over and over and costs nothing.
        if (shared.ctrl_type != ctrl_type || shared.ctrl_packet != packet) shared.ctrl_timestamp = ctx.clock.now_ns();
        shared.ctrl_type = std::string(ctrl_type);
        shared.ctrl_packet = packet;
        shared.menu_pixels.reset();
        shared.menu_open = false;
        shared.legacy_ascii_live = false;
        shared.dbg_last_getdata_parse = std::string(ctrl_type) + " OK (" + size_text(data.size()) + "B)";
    }
    // The engine takes its own lock; never with SharedState.lock held.
    ctx.keybinds.update(ctrl_type, packet);
}

}  // namespace

void dispatch_getdata_response(const StreamDecodeContext& ctx, std::span<const std::uint8_t> payload) {
    const auto colon = std::find(payload.begin(), payload.end(), std::uint8_t{':'});
    const bool has_colon = colon != payload.end();
    // Equals the payload size when there is no colon, and is only used when there is one.
    const auto prefix_len = static_cast<std::size_t>(colon - payload.begin());

    std::string prefix_text;
    if (!has_colon) {
        prefix_text = "<no-colon>";
        if (util::debug_enabled()) _dbg("GetData response with no colon: " + util::hex_text(payload));
    } else {
        try {
            // The prefix text is for debugging only, so any failure to convert it is replaced
            // rather than ending the dispatch.
            prefix_text = util::ascii_or_replacement(payload.first(prefix_len));
        } catch (...) {
            prefix_text = "<decode err>";
        }
    }
    {
        std::lock_guard guard(ctx.shared.lock);
        ctx.shared.dbg_last_getdata_prefix = std::move(prefix_text);
        ctx.shared.dbg_last_getdata_len = static_cast<std::int64_t>(payload.size());
        // Every later path overwrites this "unparsed" text.
        ctx.shared.dbg_last_getdata_parse = "unparsed";
    }
    if (!has_colon) {
        set_parse(ctx.shared, "unknown prefix");
        return;
    }

    // Every prefix ends in its only colon, so matching the name before the
    // first colon is the same as matching the prefix at the payload's start.
    const std::string_view name(reinterpret_cast<const char*>(payload.data()), prefix_len);
    // The bytes after the colon; this may be empty.
    const ByteView data = payload.subspan(prefix_len + 1);

    // Names must match exactly, so "ScreenD8" does not select "ScreenD8I".
    if (name == "ScreenPixels" || name == "ScreenRLE") {
        handle_screen(ctx, name, data, nullptr);
        return;
    }
    for (const DeltaPrefix& delta : DELTA_PREFIXES) {
        if (name == delta.name) {
            handle_screen(ctx, name, data, &delta);
            return;
        }
    }
    if (name == "cNone") {
        handle_no_controller(ctx, payload.size());
        return;
    }
    // Controller prefixes are tried last, and any name left after them is unknown.
    for (const CtrlTypeRow& ctrl : CTRL_TYPE_TABLE) {
        if (name == ctrl.stream_prefix) {
            handle_controller(ctx, ctrl.type, data);
            return;
        }
    }
    set_parse(ctx.shared, "unknown prefix");
}

}  // namespace korvi
