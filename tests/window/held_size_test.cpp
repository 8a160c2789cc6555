// Sizes the window manager holds, as the window system reports them: a
// vertical maximise, a window manager that refuses every size of ours, and a
// maximise that comes as two state changes. The window is drawn whole at the
// size it has, the caption gives that size, and none of it is saved.
#include <string>
#include <utility>

#include "render_fixture.h"
#include "support/pixels.h"

namespace korvi::testing {
namespace {

using Pair = std::pair<int, int>;
using window::WmState;

void write_pattern_skin(const fs::path& dir, int w, int h) {
    write_png(dir / "bg.png", w, h, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                    static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 200 : 40), 255};
    });
    write_skin_xml(dir, "<?xml version=\"1.0\"?>\n<skin name=\"" + dir.filename().string() +
                            "\" type=\"gamecube\" author=\"Tests\">\n  <background name=\"Default\" image=\"bg.png\"/>\n</skin>\n");
}

class HeldSize : public RenderCore {
protected:
    // Skins of 360 x 360, 640 x 520 and 900 x 900 on a 1024 x 600 screen framed as openbox frames it.
    void begin(const char* skin, Json saved = Json::object()) {
        write_pattern_skin(tmp / "skins" / "square", 360, 360);
        write_pattern_skin(tmp / "skins" / "wide", 640, 520);
        write_pattern_skin(tmp / "skins" / "big", 900, 900);
        settings->set("last_controller_type", "gamecube");
        settings->set("skin_gamecube", skin);
        settings->set("skin_window_sizes", saved);
        RenderSeams seams;
        auto ws = std::make_shared<FakeWindowSystem>();
        ws->usable = [] { return std::optional<SDL_Rect>(SDL_Rect{0, 0, 1024, 600}); };
        ws->framed = [] { return std::optional<Borders>(Borders{20, 1, 5, 1}); };
        ws->wm_state = [this] { return state; };
        ws->has_size = [this] { return held ? std::optional<WinSize>(WinSize{held->first, held->second}) : std::nullopt; };
        seams.window_system = ws;
        start(catalog(), std::move(seams));
        settle();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) rt->pass();
    }
    // The window manager gives the window w x h and says so.
    void wm_sets(Pair s) {
        SDL_SetWindowSize(screen().window(), s.first, s.second);
        resized_event(s);
        settle();
    }
    void resized_event(Pair s) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_RESIZED;
        e.window.windowID = SDL_GetWindowID(screen().window());
        e.window.data1 = s.first;
        e.window.data2 = s.second;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void switch_to(const std::string& rel_dir) {
        for (const SkinPtr& s : presenter().catalog())
            if (s->rel_dir == rel_dir) presenter()._apply_skin(s, &s->backgrounds.front());
        settle();
    }
    Pair size() const { return {screen().win_w(), screen().win_h()}; }
    Pair window_size() const {
        Pair s;
        SDL_GetWindowSize(screen().window(), &s.first, &s.second);
        return s;
    }
    Pair surface_size() const { return {screen().display()->w, screen().display()->h}; }
    // Drawn whole at s, the size the window has, and the caption says so.
    void expect_shown_at(Pair s) {
        EXPECT_EQ(size(), s);
        EXPECT_EQ(window_size(), s);
        EXPECT_EQ(surface_size(), s);
        const std::string tail = "(" + std::to_string(s.first) + "\u00D7" + std::to_string(s.second) + ")";
        EXPECT_NE(caption().find(tail), std::string::npos) << caption();
    }

    WmState state;
    std::optional<Pair> held;  // the size the window system reports; none: SDL's
};

const WmState wm_vertical{false, true, false};
const WmState wm_maximised{true, true, false};

// openbox's middle-click on the maximise button, then Skin > Reset Size.
TEST_F(HeldSize, AVerticalMaximiseThenResetSizeShowsTheHeldSizeAndSavesNothing) {
    begin("square");
    ASSERT_EQ(size(), Pair(360, 360));
    state = wm_vertical;
    held = Pair{360, 575};
    wm_sets(*held);
    expect_shown_at(*held);
    EXPECT_EQ(settings->get("skin_window_sizes"), Json::object());
    presenter()._reset_window_size();
    settle();
    expect_shown_at(*held);
    EXPECT_EQ(settings->get("skin_window_sizes"), Json::object());
    // The restore brings back the skin's own size.
    state = {};
    held.reset();
    wm_sets({360, 575});
    expect_shown_at({360, 360});
    EXPECT_EQ(settings->get("skin_window_sizes"), Json::object());
}

// A window manager that refuses every size of ours, as a tiling layout does.
TEST_F(HeldSize, UnderAWindowManagerThatRefusesOurSizesTheWindowIsDrawnAtTheSizeItHas) {
    const Json saved{{"square:Default", {450, 450}}};
    begin("square", saved);
    ASSERT_EQ(size(), Pair(450, 450));
    held = Pair{450, 450};
    presenter()._reset_window_size();
    settle();
    expect_shown_at(*held);
    switch_to("wide");
    expect_shown_at(*held);
    EXPECT_EQ(settings->get("skin_window_sizes"), Json::object());  // Reset Size forgot square's
}

// A refusing window manager holds the window at its first size; the saved one stays.
TEST_F(HeldSize, AHeldSizeAtStartUpLeavesTheSavedOneAlone) {
    held = Pair{800, 560};
    const Json saved{{"wide:Default", {500, 400}}};
    begin("wide", saved);
    resized_event(*held);  // the window manager's answer: the size it keeps
    settle();
    expect_shown_at(*held);
    EXPECT_EQ(settings->get("skin_window_sizes"), saved);
}

// fluxbox, now and then at start-up: its first configure, at the size the
// window was made at, comes after the pair's own size was given.
TEST_F(HeldSize, TheCreationSizeComingBackAfterThePairsSizeIsNotSaved) {
    begin("wide");
    ASSERT_EQ(size(), Pair(640, 520));
    wm_sets({800, 560});
    expect_shown_at({640, 520});
    EXPECT_EQ(settings->get("skin_window_sizes"), Json::object());
    // A drag afterwards is the user's.
    wm_sets({700, 500});
    expect_shown_at({700, 500});
    EXPECT_EQ(settings->get("skin_window_sizes"), (Json{{"wide:Default", {700, 500}}}));
}

// xdotool windowsize with no window manager, each a single resize: the one
// back to the size the window had before Reset Size is the user's as well,
// and the window is never held after it.
TEST_F(HeldSize, EachResizeAroundAResetSizeIsSaved) {
    begin("square");
    ASSERT_EQ(size(), Pair(360, 360));
    wm_sets({450, 450});
    expect_shown_at({450, 450});
    EXPECT_EQ(settings->get("skin_window_sizes"), (Json{{"square:Default", {450, 450}}}));
    presenter()._reset_window_size();
    settle();
    expect_shown_at({360, 360});
    EXPECT_EQ(settings->get("skin_window_sizes"), Json::object());
    wm_sets({450, 450});
    expect_shown_at({450, 450});
    EXPECT_EQ(settings->get("skin_window_sizes"), (Json{{"square:Default", {450, 450}}}));
    wm_sets({500, 420});
    expect_shown_at({500, 420});
    EXPECT_EQ(settings->get("skin_window_sizes"), (Json{{"square:Default", {500, 420}}}));
}

// A drag on one pair, another pair shown, then a maximise whose resize the
// pump reads before the state: the save taken back is the second pair's, and
// the first pair keeps its drag.
TEST_F(HeldSize, AResizeTakenBackAfterASwitchPutsBackTheShownPairsSize) {
    begin("square", Json{{"wide:Default", {500, 400}}});
    ASSERT_EQ(size(), Pair(360, 360));
    wm_sets({400, 400});
    switch_to("wide");
    expect_shown_at({500, 400});
    const auto expect_saved = [this] {
        const Json sizes = settings->get("skin_window_sizes");
        EXPECT_EQ(sizes.size(), 2u) << sizes.dump();
        EXPECT_EQ(sizes.value("square:Default", Json()), Json({400, 400})) << sizes.dump();
        EXPECT_EQ(sizes.value("wide:Default", Json()), Json({500, 400})) << sizes.dump();
    };
    expect_saved();
    SDL_SetWindowSize(screen().window(), 1024, 581);
    RenderThreadTestApi(*rt).handle_window_resized(1024, 581);
    state = wm_maximised;
    presenter().after_pump(true);
    expect_saved();
}

// wmctrl -b add,maximized_vert,maximized_horz under fluxbox: the vertical flag
// first, both a moment later, and a restore to the size in between.
TEST_F(HeldSize, AMaximiseInTwoStepsSavesNoSizeOnTheWay) {
    const Json saved{{"square:Default", {450, 450}}};
    begin("square", saved);
    ASSERT_EQ(size(), Pair(450, 450));
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        state = wm_vertical;
        wm_sets({450, 556});
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);
        state = wm_maximised;
        wm_sets({1024, 581});
        expect_shown_at({1024, 581});
        state = {};
        wm_sets({450, 556});
        expect_shown_at({450, 450});
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);
    }
}

// The resize and the state change it belongs to in one pump: the resize read
// before the window manager's state said maximised. What was saved before,
// also nothing at all, is what stays saved.
TEST_F(HeldSize, AResizeThatAStateChangeFollowsWithinThePumpIsNotSaved) {
    const Json cases[] = {Json{{"square:Default", {450, 450}}}, Json::object()};
    for (const Json& saved : cases) {
        SCOPED_TRACE(saved.dump());
        begin("square", saved);
        const Pair own = size();
        SDL_SetWindowSize(screen().window(), 450, 556);
        RenderThreadTestApi(*rt).handle_window_resized(450, 556);
        state = wm_maximised;
        presenter().after_pump(true);
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);
        state = {};
        wm_sets({450, 556});
        expect_shown_at(own);
        EXPECT_EQ(settings->get("skin_window_sizes"), saved);
        rt.reset();
    }
}

// Sizes the window manager gives a maximised window, also one of another
// aspect ratio on the way out, never become the size the restore goes back to.
TEST_F(HeldSize, ASizeArrivingWhileMaximisedStaysOutOfTheWindowsOwnSize) {
    begin("big", Json{{"big:Default", {2000, 1500}}});
    ASSERT_EQ(size(), Pair(766, 575));
    state = wm_maximised;
    wm_sets({1024, 581});
    wm_sets({900, 500});
    expect_shown_at({900, 500});
    state = {};
    wm_sets({900, 500});
    expect_shown_at({766, 575});
    EXPECT_EQ(settings->get("skin_window_sizes"), (Json{{"big:Default", {2000, 1500}}}));
}

}  // namespace
}  // namespace korvi::testing
