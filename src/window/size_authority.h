#pragma once
// Who decides the window's size. Four voices: ours (a skin's size, Reset Size,
// a re-fit), the user's (a resize we did not ask for), the window manager's
// state (maximised either way or both, fullscreen), and the window manager
// holding the window at a size against ours. Each thing that happens is one
// transition, and each returns what follows from it; the skin presenter
// carries that out. No window system in here.
#include <functional>
#include <optional>

namespace korvi::window {

struct WinSize {
    int w = 0;
    int h = 0;
    bool operator==(const WinSize&) const = default;
};

// The largest side a saved window size may have.
inline constexpr int MAX_SAVED_WINDOW_SIDE = 16384;

// The frame the window manager draws around the window's inner area (title
// bar on top), in pixels; all 0 without a window manager.
struct Borders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const Borders&) const = default;
};

// size (the inner area) brought inside bounds (the display's usable width and
// height) with room for the frame around it, shrunk with its aspect ratio kept;
// unchanged when it fits or the bounds are unknown.
WinSize fit_window_size(WinSize size, std::optional<WinSize> bounds, Borders frame = {});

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

// What follows from a transition. The presenter carries it out in the order
// of the fields: put_back, forget, save, ask (the answer goes to answered(),
// whose own effects, a put_back and a show, are carried out next), show,
// keep_on_screen, redraw.
struct SizeEffects {
    // A save of the size shown as the user's for the shown pair. `anew`: what
    // it replaces is what a put_back restores; `more`: one more save since.
    enum class Save { none, anew, more };
    // The unconfirmed saves are taken back: the pair they were made for gets
    // `saved` again, the size it had saved before them; none: it had none.
    struct PutBack {
        std::optional<WinSize> saved;
        bool operator==(const PutBack&) const = default;
    };
    std::optional<PutBack> put_back;
    bool forget = false;          // the shown pair's saved size goes (Reset Size)
    Save save = Save::none;
    std::optional<WinSize> ask;   // asked of the window system; its answer goes to answered()
    std::optional<WinSize> show;  // the size the window has: drawn whole at it, the caption says it
    bool keep_on_screen = false;  // the window, at its size, is moved back onto the screen
    bool redraw = false;          // a size of ours was taken: what was drawn or scaled for the old one goes
    bool operator==(const SizeEffects&) const = default;
};

// What the authority reads after a pump, each only when it needs it.
struct PumpReads {
    std::function<WmState()> state;                   // the window manager's state now
    std::function<Borders()> frame;                   // the frame now
    std::function<std::optional<WinSize>()> usable;   // the display's usable width and height now
    std::function<std::optional<WinSize>()> wanted;  // the size the shown pair asks for; none without one
};

class SizeAuthority {
public:
    // `initial`: the size the window is made at.
    explicit SizeAuthority(WinSize initial) : _own(initial), _shown(initial), _made_at(initial) {}

    enum class Ask { always, when_other };
    // A size of ours becomes the window's own size. It is asked for (always,
    // or only when the window shows another) unless the window manager's
    // state imposes a size, as of the last state change or as `now` reads:
    // then it comes back at the restore.
    SizeEffects our_size(WinSize wanted, WmState now, Ask ask = Ask::always);
    // A new skin and background pair is shown, asking for `wanted` (its saved
    // size, else its native one): fitted to the area, and asked for when the
    // window shows another.
    SizeEffects new_pair(WinSize wanted, const ScreenArea& area, WmState now);
    // Reset Size: the pair's saved size goes, and its native size, fitted, is asked for.
    SizeEffects reset(WinSize native, const ScreenArea& area, WmState now);
    // The window took `got` without our asking; `now` is the window manager's
    // state as it reads at that moment, `saved` the size the shown pair has
    // saved. The user's, and saved, unless imposed or held, or unless it is
    // the first resize since the window was made, back to the size it was
    // made at after a size of ours replaced that: the window manager's late
    // word on the creation size, and ours is asked again, once.
    SizeEffects resized(WinSize got, WmState now, std::optional<WinSize> saved);
    // After each pump; `window_events`: the pump had window events. Those make
    // the state be read: a change takes back the saves of that pump (the
    // resize was the window manager's); leaving every imposed state, or a held
    // size that changed from outside, gives the window its own size back,
    // fitted. Then a new frame: a free window that no longer fits with it
    // takes the pair's size again, fitted with it.
    SizeEffects after_pump(bool window_events, const PumpReads& reads);
    // The window has `got` after our request for `asked`; it had `before`.
    // Kept at `before`, the size is held; what was last saved as the user's
    // was the window manager's. Not so for the size asked again after the
    // late word on the creation size: kept from that, the window just has it.
    SizeEffects answered(WinSize asked, WinSize got, WinSize before);

    // The size the window goes back to when nothing imposes one.
    WinSize own() const { return _own; }
    // The size the window has, as last asked, answered or told.
    WinSize shown() const { return _shown; }
    WmState state() const { return _state; }
    // The frame the window's size was last fitted with.
    Borders frame() const { return _frame; }
    bool held() const { return _held; }
    // Maximised, fullscreen or held: nothing of ours is asked for, nothing is saved.
    bool imposed() const { return _held || _state.any(); }
    // Reset Size changes something: the window shows, or comes back at, another size than `native`.
    bool can_reset(WinSize native) const { return _shown != native || _own != native; }

private:
    SizeEffects after_window_events(WmState now, const ScreenArea& area);
    SizeEffects frame_changed(Borders frame, WmState now, const PumpReads& reads);

    WinSize _own;
    WinSize _shown;
    WmState _state;          // as of the last state change
    Borders _frame;          // as of the last fit
    bool _held = false;      // the window manager kept its size against ours
    bool _released = false;  // a held size changed from outside since the last state change
    bool _placed_before_frame = false;  // a restore placed the window; no frame has been told since
    // Saves not yet confirmed by an answer to a request of ours: the own size
    // and the saved size before them, and whether they are still those of the current pump.
    struct Undo {
        WinSize own_before;
        std::optional<WinSize> saved_before;
        bool this_pump = true;
    };
    std::optional<Undo> _undo;
    // The size the window was made at, until the first resize from outside.
    std::optional<WinSize> _made_at;
    bool _asking_again = false;  // the size asked next is asked again after the late word on the creation size
};

}  // namespace korvi::window
