// Sizes the window manager imposes: a maximised or fullscreen window, or one
// held at a size against ours, is drawn whole at that size, saves nothing and
// is not fought; a restore brings back the window's own size, fitted, with its
// whole frame on the screen.
#include <memory>
#include <string>
#include <utility>

#include "render_fixture.h"
#include "support/pixels.h"

namespace korvi::testing {
namespace {

using Pair = std::pair<int, int>;

const window::WmState state_maximised{true, true, false};
const window::WmState state_fullscreen{false, false, true};

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Picture = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class WindowState : public RenderCore {
protected:
    // A 900 x 900 skin saved at 2000 x 1500: shown at 766 x 575 on a 1024 x 600
    // screen framed as openbox frames it.
    void begin() {
        add_skin("big", "n64", "Big");
        write_png(tmp / "skins" / "big" / "bg.png", 900, 900, [](int x, int y) {
            return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x / 3 + y), 255};
        });
        settings->set("skin_window_sizes", saved);
        RenderSeams seams;
        auto ws = std::make_shared<FakeWindowSystem>();
        ws->usable = [this] { return std::optional<SDL_Rect>(usable); };
        ws->framed = [this] { return std::optional<Borders>(frame); };
        ws->wm_state = [this] { return state; };
        seams.window_system = ws;
        start(catalog(), std::move(seams));
        ASSERT_EQ(size(), Pair(766, 575));
        SDL_SetWindowPosition(screen().window(), 113, 20);
        settle();
    }
    // The window events pumped and the frame drawn.
    void settle() {
        for (int i = 0; i < 2; ++i) rt->pass();
    }
    // The window manager gives the window w x h at (x, y), and says so.
    void wm_sets(int w, int h, Pair at) {
        SDL_SetWindowSize(screen().window(), w, h);
        SDL_SetWindowPosition(screen().window(), at.first, at.second);
        resized_event(w, h);
        settle();
    }
    void resized_event(int w, int h) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_RESIZED;
        e.window.windowID = SDL_GetWindowID(screen().window());
        e.window.data1 = w;
        e.window.data2 = h;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    Pair size() const { return {screen().win_w(), screen().win_h()}; }
    Pair window_size() const {
        Pair s;
        SDL_GetWindowSize(screen().window(), &s.first, &s.second);
        return s;
    }
    Pair surface_size() const { return {screen().display()->w, screen().display()->h}; }
    Pair position() const {
        Pair p;
        SDL_GetWindowPosition(screen().window(), &p.first, &p.second);
        return p;
    }
    std::string size_caption(Pair s) const {
        return "(" + std::to_string(s.first) + "\u00D7" + std::to_string(s.second) + ")";
    }
    Picture shown() const {
        SDL_Surface* d = screen().display();
        return Picture(SDL_ConvertSurface(d, d->format, 0));
    }
    // The picture a full pass draws at the window's size now.
    Picture full_pass() {
        presenter().drop_view();
        RenderThreadTestApi(*rt).mark_frame_dirty();
        rt->pass();
        return shown();
    }
    // What a user resize to w x h shows (that size is saved).
    Picture user_resized_to(Pair s) {
        user_drag(s.first, s.second);
        return full_pass();
    }
    // The window and its whole frame inside the usable area.
    void expect_on_screen() {
        const auto [x, y] = position();
        const auto [w, h] = size();
        EXPECT_GE(x - frame.left, usable.x);
        EXPECT_GE(y - frame.top, usable.y);
        EXPECT_LE(x + w + frame.right, usable.x + usable.w);
        EXPECT_LE(y + h + frame.bottom, usable.y + usable.h);
    }
    long differing(SDL_Surface* a, SDL_Surface* b) {
        long n = 0;
        if (a->w != b->w || a->h != b->h) return -1;
        for_each_difference(a, b, [&n](int, int) { ++n; });
        return n;
    }

    const Json saved{{"big:Default", {2000, 1500}}};
    SDL_Rect usable{0, 0, 1024, 600};
    Borders frame{20, 1, 5, 1};
    window::WmState state;
};

// Maximised, then restored: the window manager's sizes are drawn whole and
// saved nowhere, nothing of ours fights them, and the restored window is the
// size it was, fitted, wherever the window manager puts it back.
TEST_F(WindowState, AMaximiseAndRestoreSavesNothingAndLeavesTheWindowFitted) {
    struct Case {
        const char* name;
        window::WmState state;
        Borders held_frame;
        Pair held;
        Pair held_at;
        Pair restored;  // as the window manager gives it back
        Pair restored_at;
        Pair at;  // where the window ends
    };
    const Case cases[] = {
        {"maximised, restored to the size it had", state_maximised, {19, 0, 0, 0}, {1024, 581}, {0, 19},
         {766, 575}, {113, 20}, {113, 20}},
        {"maximised, left at that size by the restore", state_maximised, {19, 0, 0, 0}, {1024, 581}, {0, 19},
         {1024, 581}, {0, 19}, {1, 20}},
        {"maximised, restored past the screen's edge", state_maximised, {19, 0, 3, 0}, {1024, 578}, {0, 19},
         {766, 575}, {400, 20}, {257, 20}},
        {"fullscreen, restored to the size it had", state_fullscreen, {0, 0, 0, 0}, {1024, 600}, {0, 0},
         {766, 575}, {113, 20}, {113, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        if (HasFatalFailure()) return;
        const Borders normal_frame = frame;

        state = c.state;
        frame = c.held_frame;
        wm_sets(c.held.first, c.held.second, c.held_at);
        EXPECT_EQ(size(), c.held);
        EXPECT_EQ(surface_size(), c.held);
        EXPECT_NE(caption().find(size_caption(c.held)), std::string::npos);
        // Not fought: neither the frame it has now nor the skin shown again resizes it.
        presenter()._apply_skin(presenter().skin(), presenter().bg());
        settle();
        EXPECT_EQ(window_size(), c.held);
        EXPECT_EQ(size(), c.held);
        const Picture held = shown();
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);

        state = {};
        frame = normal_frame;
        wm_sets(c.restored.first, c.restored.second, c.restored_at);
        EXPECT_EQ(size(), Pair(766, 575));
        EXPECT_EQ(window_size(), Pair(766, 575));
        EXPECT_EQ(surface_size(), Pair(766, 575));
        EXPECT_EQ(position(), c.at);
        expect_on_screen();
        EXPECT_NE(caption().find(size_caption({766, 575})), std::string::npos);
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);
        // Later passes leave it alone.
        settle();
        EXPECT_EQ(size(), Pair(766, 575));
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);

        // The held picture was the whole window at that size, as a user resize shows it.
        const Picture user = user_resized_to(c.held);
        EXPECT_EQ(differing(held.get(), user.get()), 0);
        rt.reset();
        settings->set("skin_window_sizes", saved);
    }
}

// openbox under load: the restore is read while the frame still reads the
// maximised one, and its own frame comes a pump later. With that frame the
// window is kept on the screen again.
TEST_F(WindowState, ARestoreToldBeforeItsFrameIsPlacedAgainWithIt) {
    const Borders maximised_frame{19, 0, 0, 0};
    struct Case {
        const char* name;
        bool resize_first;  // the restore's size and place come before its state, as they mostly do
    };
    const Case cases[] = {
        {"its size and place told first", true},
        {"its state told first, then its size and place", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        if (HasFatalFailure()) return;
        const Borders normal_frame = frame;
        state = state_maximised;
        frame = maximised_frame;
        wm_sets(1024, 581, {0, 19});
        ASSERT_EQ(size(), Pair(1024, 581));

        state = {};
        if (!c.resize_first) {
            SDL_Event moved{};
            moved.type = SDL_WINDOWEVENT;
            moved.window.event = SDL_WINDOWEVENT_MOVED;
            moved.window.windowID = SDL_GetWindowID(screen().window());
            ASSERT_EQ(SDL_PushEvent(&moved), 1);
            settle();
        }
        // Put back past the bottom right, its frame hanging off the screen.
        wm_sets(766, 575, {400, 20});
        frame = normal_frame;
        settle();
        EXPECT_EQ(size(), Pair(766, 575));
        EXPECT_EQ(position(), Pair(257, 20));
        expect_on_screen();
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);
        rt.reset();
    }
}

// A fullscreen the window manager made on its own, which SDL's flags do not
// tell: the size our refit asks for is refused. The window is drawn whole at
// the size it has, the size the fullscreen brought is not kept as the user's,
// and leaving it restores the window's own size.
TEST_F(WindowState, AFullscreenThatRefusesOurSizeIsDrawnWholeAndSavesNothing) {
    begin();
    const Borders normal_frame = frame;
    ASSERT_EQ(SDL_SetWindowFullscreen(screen().window(), SDL_WINDOW_FULLSCREEN_DESKTOP), 0);
    const Pair whole = window_size();
#ifdef _WIN32
    if (whole == Pair(766, 575))
        GTEST_SKIP() << "SDL's dummy driver of the Windows build keeps the window's size when it is made fullscreen, "
                        "so a fullscreen that refuses our size cannot be staged";
#endif
    ASSERT_NE(whole, Pair(766, 575));
    frame = {};  // no frame around a fullscreen window, and more than the usable area
    resized_event(whole.first, whole.second);
    settle();
    EXPECT_EQ(window_size(), whole);
    EXPECT_EQ(size(), whole);
    EXPECT_EQ(surface_size(), whole);
    EXPECT_NE(caption().find(size_caption(whole)), std::string::npos);
    EXPECT_EQ(settings->get("skin_window_sizes"), saved);
    // The picture a pass left is the one a full pass draws, and covers the window.
    const Picture held = shown();
    const Picture full = full_pass();
    EXPECT_EQ(differing(held.get(), full.get()), 0);
    // Nothing asks again while it is held.
    presenter()._apply_skin(presenter().skin(), presenter().bg());
    settle();
    EXPECT_EQ(size(), whole);

    // Left, the window manager gives the window back at a size and place of its own.
    ASSERT_EQ(SDL_SetWindowFullscreen(screen().window(), 0), 0);
    frame = normal_frame;
    wm_sets(800, 600, {300, 100});
    EXPECT_EQ(size(), Pair(766, 575));
    EXPECT_EQ(window_size(), Pair(766, 575));
    EXPECT_EQ(position(), Pair(257, 20));
    expect_on_screen();
    EXPECT_EQ(settings->get("skin_window_sizes"), saved);

    // The held picture was the whole window at that size, as a user resize shows it.
    const Picture user = user_resized_to(whole);
    EXPECT_EQ(differing(held.get(), user.get()), 0);
}

}  // namespace
}  // namespace korvi::testing
