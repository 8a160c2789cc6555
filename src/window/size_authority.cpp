#include "window/size_authority.h"

namespace korvi::window {
namespace {

// Only a size that could be used again is saved (not a window dragged shut).
bool savable(WinSize s) {
    return s.first >= 1 && s.second >= 1 && s.first <= MAX_SAVED_WINDOW_SIDE && s.second <= MAX_SAVED_WINDOW_SIDE;
}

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

SizeEffects SizeAuthority::our_size(WinSize wanted, WmState now, Ask ask) {
    _own = wanted;
    // A size once refused is asked again for a new one of ours; never while a state imposes one.
    if (_state.any() || now.any()) return {};
    if (ask == Ask::when_other && _shown == wanted) return {};
    return asking(wanted);
}

SizeEffects SizeAuthority::resized(WinSize got, WmState now) {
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
    if (imposed) {
        _undo.reset();
        return {};
    }
    const WinSize before = _own;
    _own = got;
    if (!savable(got)) return {};
    SizeEffects e;
    if (_undo && _undo->this_pump) {
        e.save = SizeEffects::Save::more;
    } else {
        _undo = Undo{before};
        e.save = SizeEffects::Save::anew;
    }
    return e;
}

SizeEffects SizeAuthority::state_changed(WmState now, const ScreenArea& area) {
    const bool released = _released;
    _released = false;
    const WmState was = _state;
    _state = now;
    SizeEffects e;
    if (now != was && _undo && _undo->this_pump) {
        // The resize of this pump came with the state change: the window manager's.
        _own = _undo->own_before;
        _undo.reset();
        e.unsave = true;
    }
    if (_undo) _undo->this_pump = false;
    if (now.any() || !(was.any() || released)) return e;
    // Restored: the window's own size again, inside the usable bounds with its frame.
    _own = fit_window_size(_own, area.usable, area.frame);
    if (_own == _shown)
        e.keep_on_screen = true;
    else
        e.ask = _own;
    return e;
}

SizeEffects SizeAuthority::answered(WinSize asked, WinSize got, WinSize before) {
    if (got.first < 1 || got.second < 1) got = asked;  // nothing to tell from
    _shown = got;
    if (got == asked || got != before) {
        // Given, or another size the window manager chose: drawn at what it gave.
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
        _undo.reset();
        e.unsave = true;
    }
    return e;
}

}  // namespace korvi::window
