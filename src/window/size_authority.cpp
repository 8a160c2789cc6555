#include "window/size_authority.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace korvi::window {
namespace {

// Only a size that could be used again is saved (not a window dragged shut).
bool savable(WinSize s) { return s.w >= 1 && s.h >= 1 && s.w <= MAX_SAVED_WINDOW_SIDE && s.h <= MAX_SAVED_WINDOW_SIDE; }

SizeEffects asking(WinSize size) {
    SizeEffects e;
    e.ask = size;
    return e;
}

SizeEffects showing(WinSize size) {
    SizeEffects e;
    e.show = size;
    return e;
}

}  // namespace

WinSize fit_window_size(WinSize size, std::optional<WinSize> bounds, Borders frame) {
    const auto [w, h] = size;
    if (!bounds || bounds->w < 1 || bounds->h < 1 || w < 1 || h < 1) return size;
    // What is left for the inner area once the frame is in; a frame wider than
    // the screen still leaves a window of one pixel.
    const std::int64_t bw = std::max<std::int64_t>(1, std::int64_t{bounds->w} - frame.left - frame.right);
    const std::int64_t bh = std::max<std::int64_t>(1, std::int64_t{bounds->h} - frame.top - frame.bottom);
    if (w <= bw && h <= bh) return size;
    // Whichever side is the tighter fit sets the scale; the other is rounded down.
    if (static_cast<std::int64_t>(w) * bh >= static_cast<std::int64_t>(h) * bw)
        return {static_cast<int>(bw), static_cast<int>(std::max<std::int64_t>(1, h * bw / w))};
    return {static_cast<int>(std::max<std::int64_t>(1, w * bh / h)), static_cast<int>(bh)};
}

SizeEffects SizeAuthority::our_size(WinSize wanted, WmState now, Ask ask) {
    _own = wanted;
    _asking_again = false;
    // A size once refused is asked again for a new one of ours; never while a state imposes one.
    if (_state.any() || now.any()) return {};
    if (ask == Ask::when_other && _shown == wanted) return {};
    return asking(wanted);
}

SizeEffects SizeAuthority::new_pair(WinSize wanted, const ScreenArea& area, WmState now) {
    // Too big for the screen: shown smaller, while the stored and native sizes stay as they are.
    _frame = area.frame;
    return our_size(fit_window_size(wanted, area.usable, area.frame), now, Ask::when_other);
}

SizeEffects SizeAuthority::reset(WinSize native, const ScreenArea& area, WmState now) {
    _frame = area.frame;
    SizeEffects e = our_size(fit_window_size(native, area.usable, area.frame), now);
    e.forget = true;
    e.redraw = true;
    return e;
}

SizeEffects SizeAuthority::resized(WinSize got, WmState now, std::optional<WinSize> saved) {
    const WinSize had = _shown;
    _shown = got;
    // Maximised, fullscreen, or on the way back from it (the state change after
    // this restores the own size), or held: the window manager's size.
    const bool imposed = _held || _state.any() || now.any();
    if (_held) {
        // The window manager changed the size it held: the state change after
        // this gives the window its own size back, as a restore does.
        _held = false;
        _released = true;
    }
    // Only the first resize from outside can be the window manager's late word on the creation size.
    const std::optional<WinSize> made_at = std::exchange(_made_at, std::nullopt);
    if (imposed) {
        _undo.reset();
        return {};
    }
    if (made_at && got == *made_at && had != *made_at) {
        // fluxbox's first configure, at the size the window was made at,
        // arriving after the pair's size was given: not the user's. Any size
        // after it is, also this one again.
        _asking_again = true;
        return asking(_own);
    }
    const WinSize before = _own;
    _own = got;
    if (!savable(got)) return {};
    SizeEffects e;
    if (_undo && _undo->this_pump) {
        e.save = SizeEffects::Save::more;
    } else {
        _undo = Undo{before, saved};
        e.save = SizeEffects::Save::anew;
    }
    return e;
}

SizeEffects SizeAuthority::after_window_events(WmState now, const ScreenArea& area) {
    const bool released = _released;
    _released = false;
    const WmState was = _state;
    _state = now;
    SizeEffects e;
    if (now != was && _undo && _undo->this_pump) {
        // The resize of this pump came with the state change: the window manager's.
        _own = _undo->own_before;
        e.put_back = SizeEffects::PutBack{_undo->saved_before};
        _undo.reset();
    }
    if (_undo) _undo->this_pump = false;
    if (now.any() || !(was.any() || released)) return e;
    // Restored: the window's own size again, inside the usable bounds with its frame.
    _own = fit_window_size(_own, area.usable, area.frame);
    _frame = area.frame;
    _placed_before_frame = true;
    if (_own == _shown) {
        e.keep_on_screen = true;
    } else {
        e.ask = _own;
        e.redraw = true;
    }
    return e;
}

SizeEffects SizeAuthority::frame_changed(Borders frame, WmState now, const PumpReads& reads) {
    _frame = frame;
    const std::optional<WinSize> wanted = reads.wanted();
    // A maximised or fullscreen window has the frame the window manager gives it.
    if (imposed() || now.any()) return {};
    // The frame a restore was placed with can be the maximised one, told
    // before the restore's own (openbox under load): placed again with this one.
    SizeEffects placed;
    placed.keep_on_screen = std::exchange(_placed_before_frame, false);
    if (!wanted) return placed;
    // A window that still fits with its new frame keeps its size, and its place
    // unless that puts the frame off the screen.
    const std::optional<WinSize> usable = reads.usable();
    if (fit_window_size(_shown, usable, frame) == _shown) return placed;
    SizeEffects e = our_size(fit_window_size(*wanted, usable, frame), now);
    e.redraw = true;
    return e;
}

SizeEffects SizeAuthority::after_pump(bool window_events, const PumpReads& reads) {
    const Borders frame = reads.frame();
    std::optional<WmState> now;
    SizeEffects e;
    if (window_events) {
        // The state is read only when window events may have changed it.
        now = reads.state();
        e = after_window_events(*now, {reads.usable(), frame});
        if (e.ask || e.keep_on_screen) return e;  // a restore fitted the size with this frame
    }
    // The window manager tells its frame through the events of a pump, and
    // only some time after the window is shown.
    if (frame == _frame) return e;
    if (imposed()) {
        _frame = frame;
        return e;
    }
    if (!now) now = reads.state();
    SizeEffects refit = frame_changed(frame, *now, reads);
    refit.put_back = e.put_back;
    return refit;
}

SizeEffects SizeAuthority::answered(WinSize asked, WinSize got, WinSize before) {
    if (got.w < 1 || got.h < 1) got = asked;  // nothing to tell from
    _shown = got;
    const bool again = std::exchange(_asking_again, false);
    if (got == asked || got != before || again) {
        // Given, or another size the window manager chose, or kept at the
        // creation size it gave: drawn at what it gave, never held for it.
        _held = false;
        _undo.reset();
        if (got == asked) return {};
        return showing(got);
    }
    // Kept at its size (a fullscreen of its own, a tiling layout): held. No
    // re-fit asks again until the size changes from outside.
    _held = true;
    SizeEffects e = showing(got);
    if (_undo) {
        _own = _undo->own_before;
        e.put_back = SizeEffects::PutBack{_undo->saved_before};
        _undo.reset();
    }
    return e;
}

}  // namespace korvi::window
