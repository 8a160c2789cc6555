#pragma once
// Who decides the window's size. Four voices: ours (a skin's size, Reset Size,
// a re-fit), the user's (a resize we did not ask for), the window manager's
// state (maximised either way or both, fullscreen), and the window manager
// holding the window at a size against ours. Each thing that happens is one
// transition, and each returns what follows from it; the skin presenter
// carries that out. No window system in here.
#include <optional>
#include <utility>

#include "window/window_sizes.h"

namespace korvi::window {

using WinSize = std::pair<int, int>;

// The window manager's state of the window. Either maximise flag alone (a
// vertical or horizontal maximise) imposes a size as much as both do.
struct WmState {
    bool maximised_horz = false;
    bool maximised_vert = false;
    bool fullscreen = false;
    bool any() const { return maximised_horz || maximised_vert || fullscreen; }
    bool operator==(const WmState&) const = default;
};

// What a size is fitted to: the display's usable width and height, and the frame.
struct ScreenArea {
    std::optional<WinSize> usable;
    Borders frame;
};

struct SizeEffects {
    // A save of the size shown as the user's for the shown pair. `anew`: what
    // it replaces is what an unsave puts back; `more`: one more save since.
    enum class Save { none, anew, more };
    std::optional<WinSize> ask;  // asked of the window system; its answer goes to answered()
    std::optional<WinSize> show;  // the size the window has: drawn whole at it, the caption says it
    Save save = Save::none;
    bool unsave = false;          // what the unconfirmed saves replaced is put back
    bool keep_on_screen = false;  // the window, at its size, is moved back onto the screen
    bool operator==(const SizeEffects&) const = default;
};

class SizeAuthority {
public:
    explicit SizeAuthority(WinSize initial) : _own(initial), _shown(initial) {}

    enum class Ask { always, when_other };
    // A size of ours becomes the window's own size. It is asked for (always,
    // or only when the window shows another) unless the window manager's
    // state imposes a size, as of the last state change or as `now` reads:
    // then it comes back at the restore.
    SizeEffects our_size(WinSize wanted, WmState now, Ask ask = Ask::always);
    // The window took `got` without our asking; `now` is the window manager's
    // state as it reads at that moment. The user's, and saved, unless imposed or held.
    SizeEffects resized(WinSize got, WmState now);
    // After a pump with window events, the state as it reads now. A change
    // takes back the saves of that pump (the resize was the window manager's);
    // leaving every imposed state, or a held size that changed from outside,
    // gives the window its own size back, fitted.
    SizeEffects state_changed(WmState now, const ScreenArea& area);
    // The window has `got` after our request for `asked`; it had `before`.
    // Kept at `before`, the size is held; what was last saved as the user's was the window manager's.
    SizeEffects answered(WinSize asked, WinSize got, WinSize before);

    // The size the window goes back to when nothing imposes one.
    WinSize own() const { return _own; }
    // The size the window has, as last asked, answered or told.
    WinSize shown() const { return _shown; }
    WmState state() const { return _state; }
    bool held() const { return _held; }
    // Maximised, fullscreen or held: nothing of ours is asked for, nothing is saved.
    bool imposed() const { return _held || _state.any(); }
    // Reset Size changes something: the window shows, or comes back at, another size than `native`.
    bool can_reset(WinSize native) const { return _shown != native || _own != native; }

private:
    WinSize _own;
    WinSize _shown;
    WmState _state;      // as of the last state change
    bool _held = false;      // the window manager kept its size against ours
    bool _released = false;  // a held size changed from outside since the last state change
    // Saves not yet confirmed by an answer to a request of ours: the own size
    // before them, and whether they are still those of the current pump.
    struct Undo {
        WinSize own_before;
        bool this_pump = true;
    };
    std::optional<Undo> _undo;
};

}  // namespace korvi::window
