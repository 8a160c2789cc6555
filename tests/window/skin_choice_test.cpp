/*
 * Tests how the presenter picks, keeps and clears a skin when a new catalog is handed to the
 * render thread, and how it sizes, places and captions the window for a skin and background pair.
 * The catalog tests queue a hand-over with request_catalog_refresh and only see its effect after
 * intake()._apply_shared_state(). The window tests seed "skin_window_sizes", keyed by rel_dir and
 * background, then call _apply_skin and check the window, the display surface, the caption and the
 * position. Fake window systems supply the usable screen area and the frame borders, and two plain
 * functions, saved_window_size and fit_window_size, are checked on their own.
 */
#include "render_fixture.h"
#include "window/window_size.h"

namespace korvi::testing {
namespace {

using SkinChoice = RenderCore;

// Each case starts a fresh runtime, may show one skin, then hands over a catalog with or without
// that skin's dir and checks what ends up shown. The runtime is shut down and dropped at the end
// of every pass, so no case inherits a selection from the one before.
TEST_F(SkinChoice, CatalogHandOverTable) {
    add_skin("gc_a", "gamecube", "Alpha Cube");
    add_skin("gc_b", "gamecube", "Vireo Style with D-Pad");
    add_skin("snes", "snes", "Super");
    struct Case {
        const char* name;
        const char* shown_before;  // rel_dir shown before the hand-over, "" for none
        bool keep_shown_dir;       // whether the new catalog still has it
        const char* active_ctrl;
        const char* saved_gamecube;
        const char* shown_after;  // "" when the selection is cleared
    };
    // The third case traces the fallback: "snes" is shown, the new catalog lacks it, no active
    // type is given, and the saved gamecube choice "gc_a" is what gets shown. The second case has
    // nothing saved and lands on "gc_b".
    const Case cases[] = {
        {"empty type, shown dir survives: nothing changes", "snes", true, "", "", "snes"},
        {"empty type, nothing shown: gamecube default", "", true, "", "", "gc_b"},
        {"empty type, shown dir gone: saved gamecube", "snes", false, "", "gc_a", "gc_a"},
        {"active type looked up again", "snes", true, "snes", "", "snes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings object outlives each runtime, so both saved choices are reset to this
        // case's values before every start.
        settings->set("skin_gamecube", c.saved_gamecube);
        settings->set("skin_snes", "");
        start({});
        SkinCatalog all = catalog();
        // A non-empty shown_before means a skin is applied explicitly; with an empty one, whatever
        // start picked stays shown.
        if (*c.shown_before)
            presenter()._apply_skin(find_skin(all, c.shown_before), &find_skin(all, c.shown_before)->backgrounds[0]);
        SkinPtr before = presenter().skin();
        SkinCatalog next;
        // The shown dir is filtered out of a fresh catalog only when keep_shown_dir is false;
        // every other skin is kept.
        for (const SkinPtr& s : catalog())
            if (c.keep_shown_dir || s->rel_dir != c.shown_before) next.push_back(s);
        // The request only records the hand-over; the presenter sees nothing until intake applies
        // the shared state on the next line.
        rt->request_catalog_refresh(next, c.active_ctrl);
        intake()._apply_shared_state();
        if (*c.shown_after) {
            ASSERT_NE(presenter().skin(), nullptr);
            EXPECT_EQ(presenter().skin()->rel_dir, c.shown_after);
        } else {
            EXPECT_EQ(presenter().skin(), nullptr);
        }
        // Only the first case checks that the pointer is the same; the other cases compare rel_dir
        // alone.
        if (&c == &cases[0]) {
            EXPECT_EQ(presenter().skin(), before);  // the same object stays shown
        }
        rt->shutdown();
        rt.reset();
    }
}

// With no saved choice, the hand-over writes "gc_b" and its first background as the gamecube
// defaults. A second default pass, with everything resolving, must leave the settings file byte
// for byte unchanged.
TEST_F(SkinChoice, DefaultsFillOnlyWhatDoesNotResolve) {
    add_skin("gc_a", "gamecube", "Alpha Cube");
    add_skin("gc_b", "gamecube", "Vireo Style with D-Pad");
    start({});
    rt->request_catalog_refresh(catalog(), "");
    intake()._apply_shared_state();
    EXPECT_EQ(settings->get_string("skin_gamecube"), "gc_b");
    EXPECT_EQ(settings->get("skin_backgrounds")["gc_b"], "Default");  // no "Basic": the first background

    // Everything resolves now: a second hand-over writes nothing.
    ASSERT_TRUE(settings->flush());
    const std::string before = read_text_file(tmp / "settings.json");
    // The marker exists only in memory. A save caused by the default pass would carry it into the
    // file on the next flush, so equal file contents show that nothing was saved.
    settings->set_no_save("unsaved_marker", 1);
    presenter()._auto_apply_default_skins(catalog());
    ASSERT_TRUE(settings->flush());
    EXPECT_EQ(read_text_file(tmp / "settings.json"), before);
}

// An empty hand-over clears the shown skin and returns to the 800×560 window with a caption that
// has no skin part.
TEST_F(SkinChoice, EmptyCatalogClearsTheSelection) {
    add_skin("gc", "gamecube", "Cube");
    start(catalog());
    ASSERT_NE(presenter().skin(), nullptr);
    rt->request_catalog_refresh({}, "gamecube");
    intake()._apply_shared_state();
    EXPECT_EQ(presenter().skin(), nullptr);
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(800, 560));
    EXPECT_EQ(caption(), "Korvi V2.1.1");
}

// Two hand-overs are queued before one apply; only the last takes effect, leaving a one-skin
// catalog with "snes" shown.
TEST_F(SkinChoice, SecondHandOverReplacesTheFirst) {
    add_skin("gc", "gamecube", "Cube");
    add_skin("snes", "snes", "Super");
    start({});
    SkinCatalog all = catalog();
    rt->request_catalog_refresh({find_skin(all, "gc")}, "");
    rt->request_catalog_refresh({find_skin(all, "snes")}, "snes");
    intake()._apply_shared_state();
    ASSERT_EQ(presenter().catalog().size(), 1u);
    EXPECT_EQ(presenter().skin()->rel_dir, "snes");
}

// A saved size counts only as an array of exactly two integers, each from 1 to 16384 by these
// cases. Floats, booleans, zero, negatives, extra elements, objects and values beyond 64 bits all
// give no size.
TEST(SavedWindowSize, OnlyTwoIntegersInRangeCount) {
    struct Case {
        const char* json;
        std::optional<WinSize> size;
    };
    const Case cases[] = {
        {"[1024, 768]", WinSize{1024, 768}},
        {"[1, 16384]", WinSize{1, 16384}},
        {"[1024]", std::nullopt},
        {"[]", std::nullopt},
        {"[\"a\", 2]", std::nullopt},
        {"[0, 0]", std::nullopt},
        {"[-5, 10]", std::nullopt},
        {"[100000, 100000]", std::nullopt},
        {"[16385, 10]", std::nullopt},
        {"[1024.5, 768]", std::nullopt},
        {"[true, 768]", std::nullopt},
        {"[1, 2, 3]", std::nullopt},
        {"{\"w\": 1}", std::nullopt},
        {"[18446744073709551615, 5]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(window::saved_window_size(Json::parse(c.json)), c.size);
    }
    // A forty-digit raw number is rejected like the 64-bit overflow case above.
    EXPECT_EQ(window::saved_window_size(Json::array({make_raw_number("1234567890123456789012345678901234567890"), 5})),
              std::nullopt);
}

// Sizes are looked up under "pad:Night", with the background's name, and then under
// "pad:night.png", with its file. An unusable or zero entry falls back to the native 200×100. The
// caption reads name, background and author, then the size in the form w×h.
TEST_F(SkinChoice, WindowSizePerPairAndCaption) {
    add_skin("pad", "n64", "Pad");
    start(catalog());
    SkinPtr skin = presenter().skin();
    // The second background is the one named "Night", which the keys below refer to.
    const Background* night = &skin->backgrounds[1];
    struct Case {
        const char* name;
        Json sizes;
        std::pair<int, int> window;
    };
    const Case cases[] = {
        {"saved under the current key", {{"pad:Night", {1024, 768}}}, {1024, 768}},
        {"saved only under the older key", {{"pad:night.png", {640, 480}}}, {640, 480}},
        {"current key wins", {{"pad:Night", {300, 200}}, {"pad:night.png", {640, 480}}}, {300, 200}},
        {"unusable entry: native size", {{"pad:Night", {1024}}}, {200, 100}},
        {"zero: native size", {{"pad:Night", {0, 0}}}, {200, 100}},
        {"nothing saved", Json::object(), {200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->set("skin_window_sizes", c.sizes);
        presenter()._apply_skin(skin, night);
        EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), c.window);
        // The display surface is resized along with the window, so both report the same pair.
        EXPECT_EQ(std::pair(screen().display()->w, screen().display()->h), c.window);
        EXPECT_EQ(caption(), "Korvi V2.1.1 \u2014 Pad \u00B7 Night \u00B7 Tests (" + std::to_string(c.window.first) +
                                 "\u00D7" + std::to_string(c.window.second) + ")");
    }
    // The exact bytes of one caption: long dash, middle dots, multiplication sign.
    EXPECT_EQ(caption(), "Korvi V2.1.1 \xE2\x80\x94 Pad \xC2\xB7 Night \xC2\xB7 Tests (200\xC3\x97"
                         "100)");
    // With no author, the caption drops both the author and its middle dot.
    skin->author.clear();
    EXPECT_EQ(presenter()._skin_caption(), "Korvi V2.1.1 \u2014 Pad \u00B7 Night (200\u00D7100)");
}

// A user resize is saved under the current "pad:Default" key, and a resize to zero width is
// ignored. A reset erases only the current key, so the older "pad:bg.png" entry then applies.
TEST_F(SkinChoice, UserResizeIsSavedAndResetSizeForgetsOnlyTheCurrentKey) {
    add_skin("pad", "n64", "Pad");
    start(catalog());
    settings->set("skin_window_sizes", {{"pad:Default", {640, 480}}});
    // Applying the default background makes "pad:Default" the key that later resizes and resets
    // use.
    presenter()._apply_skin(presenter().skin(), &presenter().skin()->backgrounds[0]);
    user_resize(500, 300);
    EXPECT_EQ(settings->get("skin_window_sizes")["pad:Default"], Json::array({500, 300}));
    user_resize(0, 300);  // dragged shut: not saved
    EXPECT_EQ(settings->get("skin_window_sizes")["pad:Default"], Json::array({500, 300}));

    settings->set("skin_window_sizes", {{"pad:Default", {500, 300}}, {"pad:bg.png", {333, 222}}});
    presenter()._reset_window_size();
    // After a reset the window is back at the native 200×100.
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(200, 100));
    EXPECT_EQ(settings->get("skin_window_sizes"), (Json{{"pad:bg.png", {333, 222}}}));
    presenter()._apply_skin(presenter().skin(), &presenter().skin()->backgrounds[0]);
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(333, 222));  // the older entry survives
}

TEST(WindowFit, ShrinksToTheBoundsKeepingTheAspectRatio) {
    using Size = WinSize;
    const Borders none{};
    // With this frame, 1024×600 of bounds leaves 1022×575 for the inner area: width minus left and
    // right, height minus top and bottom.
    const Borders openbox{20, 1, 5, 1};  // title bar, left, bottom, right
    struct Case {
        Size size;
        std::optional<Size> bounds;
        Borders frame;
        Size fitted;
    };
    // Fitting only shrinks and keeps the aspect ratio, rounding down. 900×900 in 1280×800 scales
    // by 800/900 to 800×800, and 1000×900 gives 888.9, so 888. A height of 1×1280/16384 still
    // gives 1. No bounds, or a zero bound, leaves the size as it is.
    const Case cases[] = {
        {{900, 900}, Size{1280, 800}, none, {800, 800}},
        {{1600, 1000}, Size{1280, 800}, none, {1280, 800}},
        {{2000, 500}, Size{1280, 800}, none, {1280, 320}},
        {{1000, 900}, Size{1280, 800}, none, {888, 800}},
        {{640, 480}, Size{1280, 800}, none, {640, 480}},
        {{1280, 800}, Size{1280, 800}, none, {1280, 800}},
        {{16384, 1}, Size{1280, 800}, none, {1280, 1}},
        {{900, 900}, std::nullopt, none, {900, 900}},
        {{900, 900}, Size{0, 800}, none, {900, 900}},
        // The frame takes its share of the bounds first.
        {{900, 900}, Size{1024, 600}, openbox, {575, 575}},
        {{900, 900}, Size{1024, 580}, Borders{20, 1, 4, 1}, {556, 556}},
        {{1600, 1000}, Size{1280, 800}, openbox, {1240, 775}},
        {{2000, 500}, Size{1280, 800}, openbox, {1278, 319}},
        {{1022, 575}, Size{1024, 600}, openbox, {1022, 575}},
        {{1023, 575}, Size{1024, 600}, openbox, {1022, 574}},
        {{600, 600}, Size{1024, 600}, openbox, {575, 575}},
        {{640, 480}, Size{1280, 800}, openbox, {640, 480}},
        {{900, 900}, std::nullopt, openbox, {900, 900}},
        {{900, 900}, Size{30, 30}, openbox, {5, 5}},
        {{900, 900}, Size{30, 20}, openbox, {1, 1}},  // a frame larger than the screen
    };
    // Framed traces: 1600×1000 in 1278×775 scales by 0.775 to 1240×775. 2000×500 is limited by
    // width to 1278×319.5, so 319. 30×20 leaves a negative height, which gives 1×1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.w) + "x" + std::to_string(c.size.h) + " frame top " +
                     std::to_string(c.frame.top));
        EXPECT_EQ(window::fit_window_size(c.size, c.bounds, c.frame), c.fitted);
    }
}

// The fake window system reports a 1280×800 usable area, and the skin's only background is
// 900×900, so the native size needs fitting.
TEST_F(SkinChoice, AWindowLargerThanTheScreenIsShownWithinItsUsableBounds) {
    add_skin("big", "n64", "Big");
    write_png(tmp / "skins" / "big" / "bg.png", 900, 900, Rgba{10, 20, 30, 255}, true);
    RenderSeams seams;
    auto ws = std::make_shared<FakeWindowSystem>();
    ws->usable = [] { return std::optional<SDL_Rect>(SDL_Rect{0, 0, 1280, 800}); };
    seams.window_system = ws;
    start(catalog(), std::move(seams));
    SkinPtr skin = presenter().skin();
    ASSERT_TRUE(skin);
    const Background* native = &skin->backgrounds[0];
    ASSERT_EQ(std::pair(native->width, native->height), std::pair(900, 900));
    struct Case {
        const char* name;
        Json sizes;
        std::pair<int, int> window;
    };
    const Case cases[] = {
        {"native size too tall", Json::object(), {800, 800}},
        {"saved size too big", {{"big:Default", {1600, 1000}}}, {1280, 800}},
        {"saved size too wide", {{"big:Default", {2000, 500}}}, {1280, 320}},
        {"saved size that fits", {{"big:Default", {640, 480}}}, {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->set("skin_window_sizes", c.sizes);
        presenter()._apply_skin(skin, native);
        EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), c.window);
        EXPECT_EQ(std::pair(screen().display()->w, screen().display()->h), c.window);
        EXPECT_NE(caption().find("(" + std::to_string(c.window.first) + "\u00D7" + std::to_string(c.window.second) + ")"),
                  std::string::npos);
        // The window system's echo of our own resize saves nothing.
        RenderThreadTestApi(*rt).handle_window_resized(c.window.first, c.window.second);
        EXPECT_EQ(settings->get("skin_window_sizes"), c.sizes);
        // Fitting changes only the window; the background keeps its own 900×900.
        EXPECT_EQ(std::pair(native->width, native->height), std::pair(900, 900));
    }
    // Grown from where it stood, it is moved back onto the screen.
    settings->set("skin_window_sizes", {{"big:Default", {640, 480}}});
    presenter()._apply_skin(skin, native);
    SDL_SetWindowPosition(screen().window(), 500, 300);
    settings->set("skin_window_sizes", {{"big:Default", {1600, 1000}}});
    presenter()._apply_skin(skin, native);
    int x = -1, y = -1;
    SDL_GetWindowPosition(screen().window(), &x, &y);
    EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
    // A reset returns to the fitted native 800×800, removes the saved entry so the map is empty,
    // and keeps the window inside the usable area.
    presenter()._reset_window_size();
    SDL_GetWindowPosition(screen().window(), &x, &y);
    EXPECT_LE(x + screen().win_w(), 1280);
    EXPECT_LE(y + screen().win_h(), 800);
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(800, 800));
    EXPECT_EQ(settings->get("skin_window_sizes"), Json::object());
}

// The lambdas capture usable and frame by reference, so each case changes them between the small
// first apply and the second one.
TEST_F(SkinChoice, AFramedWindowIsFittedWithItsFrameAndKeepsItsTitleBarOnTheScreen) {
    add_skin("big", "n64", "Big");
    write_png(tmp / "skins" / "big" / "bg.png", 900, 900, Rgba{10, 20, 30, 255}, true);
    SDL_Rect usable{0, 0, 1024, 600};
    Borders frame{20, 1, 5, 1};
    RenderSeams seams;
    auto ws = std::make_shared<FakeWindowSystem>();
    ws->usable = [&usable] { return std::optional<SDL_Rect>(usable); };
    ws->framed = [&frame] { return std::optional<Borders>(frame); };
    seams.window_system = ws;
    start(catalog(), std::move(seams));
    SkinPtr skin = presenter().skin();
    ASSERT_TRUE(skin);
    const Background* native = &skin->backgrounds[0];
    using Pair = std::pair<int, int>;
    struct Case {
        const char* name;
        SDL_Rect usable;
        Borders frame;
        Pair before;  // the saved size the window had, at `from`
        Pair from;
        Json sizes;  // what is saved when it grows
        Pair window;
        Pair at;  // the inner area's top left
    };
    // The title bar sets the top: y is never less than usable.y plus 20. From (900,500), a 920×575
    // window is moved left to x=103, because 1024−1−920 is 103. From (0,0), the inner area starts
    // at (1,20). With a 20-pixel toolbar above, it starts at y=40.
    const Case cases[] = {
        {"native size, grown at the bottom right", {0, 0, 1024, 600}, {20, 1, 5, 1}, {176, 176}, {300, 300},
         Json::object(), {575, 575}, {300, 20}},
        {"native size, grown at the top left", {0, 0, 1024, 600}, {20, 1, 5, 1}, {176, 176}, {0, 0}, Json::object(),
         {575, 575}, {1, 20}},
        {"saved size too big", {0, 0, 1024, 600}, {20, 1, 5, 1}, {176, 176}, {900, 500},
         {{"big:Default", {1600, 1000}}}, {920, 575}, {103, 20}},
        {"a toolbar below", {0, 0, 1024, 580}, {20, 1, 4, 1}, {176, 176}, {300, 300}, Json::object(), {556, 556},
         {300, 20}},
        {"a toolbar above", {0, 20, 1024, 580}, {20, 1, 4, 1}, {176, 176}, {300, 0}, Json::object(), {556, 556},
         {300, 40}},
        {"a size that fits keeps its place", {0, 0, 1024, 600}, {20, 1, 5, 1}, {176, 176}, {300, 100},
         {{"big:Default", {640, 400}}}, {640, 400}, {300, 100}},
        {"no room for the whole frame: the title bar stays", {0, 0, 1024, 20}, {20, 1, 5, 1}, {176, 176}, {300, 300},
         Json::object(), {1, 1}, {300, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case first lays out a 176×176 window under the full 1024×600 area, then moves it
        // to `from` before the bounds and frame change.
        usable = {0, 0, 1024, 600};
        settings->set("skin_window_sizes", {{"big:Default", {c.before.first, c.before.second}}});
        presenter()._apply_skin(skin, native);
        ASSERT_EQ(std::pair(screen().win_w(), screen().win_h()), c.before);
        SDL_SetWindowPosition(screen().window(), c.from.first, c.from.second);
        usable = c.usable;
        frame = c.frame;
        settings->set("skin_window_sizes", c.sizes);
        presenter()._apply_skin(skin, native);
        EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), c.window);
        int x = -1, y = -1;
        SDL_GetWindowPosition(screen().window(), &x, &y);
        EXPECT_EQ(std::pair(x, y), c.at);
        // The title bar first: it is never above or left of the usable area.
        EXPECT_GE(y - c.frame.top, c.usable.y);
        EXPECT_GE(x - c.frame.left, c.usable.x);
        // The saved and native sizes stay as they were.
        EXPECT_EQ(settings->get("skin_window_sizes"), c.sizes);
        EXPECT_EQ(std::pair(native->width, native->height), std::pair(900, 900));
    }
    // A reset to the native size leaves room for the frame too.
    usable = {0, 0, 1024, 600};
    frame = {20, 1, 5, 1};
    settings->set("skin_window_sizes", {{"big:Default", {176, 176}}});
    presenter()._apply_skin(skin, native);
    SDL_SetWindowPosition(screen().window(), 700, 400);
    // The reset gives 575×575. From x=700, the window moves left to 1024−1−575 = 448, and y goes
    // to the 20 below the title bar.
    presenter()._reset_window_size();
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(575, 575));
    int x = -1, y = -1;
    SDL_GetWindowPosition(screen().window(), &x, &y);
    EXPECT_EQ(std::pair(x, y), std::pair(448, 20));
}

// The frame is unknown at the first apply, and a later pass that finds it refits the window. An
// unframed 900×900 first fits 1024×600 as 600×600; with the frame known it becomes 575×575 at
// y=20. A saved 1000×590 becomes 974×575 at x=49.
TEST_F(SkinChoice, AFrameThatBecomesKnownLaterFitsTheWindowAgain) {
    add_skin("big", "n64", "Big");
    write_png(tmp / "skins" / "big" / "bg.png", 900, 900, Rgba{10, 20, 30, 255}, true);
    std::optional<Borders> frame;  // the window manager has not framed the window yet
    RenderSeams seams;
    auto ws = std::make_shared<FakeWindowSystem>();
    ws->usable = [] { return std::optional<SDL_Rect>(SDL_Rect{0, 0, 1024, 600}); };
    ws->framed = [&frame] { return frame; };
    seams.window_system = ws;
    start(catalog(), std::move(seams));
    SkinPtr skin = presenter().skin();
    ASSERT_TRUE(skin);
    const Background* native = &skin->backgrounds[0];
    using Pair = std::pair<int, int>;
    struct Case {
        const char* name;
        Json sizes;
        std::optional<Borders> frame;
        Pair window;  // after the frame is known
        bool refitted;
        Pair at;
    };
    const Case cases[] = {
        {"too tall with the frame", Json::object(), Borders{20, 1, 5, 1}, {575, 575}, true, {200, 20}},
        {"a saved size too tall with the frame", {{"big:Default", {1000, 590}}}, Borders{20, 1, 5, 1}, {974, 575},
         true, {49, 20}},
        {"still fits with the frame: it keeps its place", {{"big:Default", {640, 400}}}, Borders{20, 1, 5, 1},
         {640, 400}, false, {200, 100}},
        {"no window manager", Json::object(), std::nullopt, {600, 600}, false, {200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame.reset();
        // Each case restarts from a small window with no frame known, so a fit from the previous
        // case does not carry over.
        settings->set("skin_window_sizes", {{"big:Default", {176, 176}}});
        presenter()._apply_skin(skin, native);
        rt->pass();
        settings->set("skin_window_sizes", c.sizes);
        presenter()._apply_skin(skin, native);
        // The position is set after the unframed apply, so a refit starts from (200,100) and a
        // window that still fits stays there.
        SDL_SetWindowPosition(screen().window(), 200, 100);
        const Pair unframed{screen().win_w(), screen().win_h()};
        frame = c.frame;
        rt->pass();
        EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), c.window);
        EXPECT_EQ(std::pair(screen().display()->w, screen().display()->h), c.window);
        EXPECT_NE(caption().find("(" + std::to_string(c.window.first) + "\u00D7" + std::to_string(c.window.second) + ")"),
                  std::string::npos);
        // refitted is derived by comparing the unframed size with the size after the frame became
        // known.
        EXPECT_EQ(unframed != c.window, c.refitted);
        int x = -1, y = -1;
        SDL_GetWindowPosition(screen().window(), &x, &y);
        EXPECT_EQ(std::pair(x, y), c.at);
        // Once fitted, later passes leave the window alone.
        rt->pass();
        EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), c.window);
        EXPECT_EQ(settings->get("skin_window_sizes"), c.sizes);
        EXPECT_EQ(std::pair(native->width, native->height), std::pair(900, 900));
    }
}

}  // namespace
}  // namespace korvi::testing
