/*
 * Checks how the render thread sizes and draws a frame. It covers the GUI scale and layer picked
 * for a window size, the bounds on degenerate sizes, the parsing of stored under-colours, and
 * aspect-kept fitting. It also checks which changes make the skin view re-render or only re-scale,
 * and that a dialog drawer that keeps throwing gets closed. Further cases cover suppressing other
 * drawing while progress is shown, refusing close during a flash, and skipping frames when a pass
 * brings nothing new. Most tests resize with user_resize and then call draw_frame or pass
 * directly.
 */
#include <cmath>

#include "render/skin_view.h"
#include "render_fixture.h"

namespace korvi::testing {
namespace {

using Frame = RenderCore;

TEST_F(Frame, GuiScaleTable) {
    start({});
    struct Case {
        int w, h;
        double scale;
        int gui_w, gui_h;
    };
    // The table implies scale = min(1, w / 570, h / 190) and a GUI size of window / scale,
    // rounded. For example, 400 x 300 gives 400 / 570 = 0.701754 and 300 / 0.701754 = 427.5, so
    // 428. 1000 x 150 is height-bound: 150 / 190 = 0.789474 and 1000 / 0.789474 = 1266.7, so 1267.
    const Case cases[] = {
        {800, 560, 1.0, 800, 560},      {570, 190, 1.0, 570, 190},       {569, 560, 0.998246, 570, 561},
        {400, 300, 0.701754, 570, 428}, {300, 400, 0.526316, 570, 760},  {1000, 150, 0.789474, 1267, 190},
        {285, 95, 0.5, 570, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        user_resize(c.w, c.h);
        RenderThreadTestApi(*rt).draw_frame();
        EXPECT_NEAR(screen().gui_scale(), c.scale, 1e-6);
        EXPECT_EQ(std::pair(screen().gui_w(), screen().gui_h()), std::pair(c.gui_w, c.gui_h));
        // An offscreen GUI surface exists only when the scale is below one; at full scale the GUI
        // is drawn straight to the window.
        EXPECT_EQ(screen().gui_surface() != nullptr, c.scale < 1.0);
    }
    // The pointer conversions at 400 x 300, truncated toward zero.
    user_resize(400, 300);
    RenderThreadTestApi(*rt).draw_frame();
    // 399 / 0.701754 = 568.57 gives 568, and 299 / 0.701754 = 426.07 gives 426.
    EXPECT_EQ(screen()._to_gui_pos({399, 299}), std::pair(568, 426));
    EXPECT_EQ(screen()._to_gui_pos({200, 150}), std::pair(285, 213));
    // -5 / 0.701754 = -7.125 becomes -7, not -8, which shows truncation rather than flooring.
    EXPECT_EQ(screen()._to_gui_pos({-5, 10}), std::pair(-7, 14));
    // With a dialog open the layer is the window itself.
    open_dialog(ui::ModalKind::about);
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(screen().gui_scale(), 1.0);
    EXPECT_EQ(screen().gui_surface(), nullptr);
    EXPECT_EQ(screen()._to_gui_pos({399, 299}), std::pair(399, 299));
}

TEST_F(Frame, DegenerateWindowsDrawNothingAndStayBounded) {
    start({});
    // The sizes cover zero, one-pixel and extreme aspect ratios. For each one the scale must stay
    // finite and positive, and the GUI area must stay within 9 Mi pixels.
    for (auto [w, h] : {std::pair{0, 0}, {0, 300}, {1, 1}, {8000, 1}, {1, 8000}, {16384, 18}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        user_resize(w, h);
        RenderThreadTestApi(*rt).draw_frame();
        EXPECT_TRUE(std::isfinite(screen().gui_scale()));
        EXPECT_GT(screen().gui_scale(), 0.0);
        EXPECT_LE(static_cast<double>(screen().gui_w()) * screen().gui_h(), 9.0 * 1024 * 1024);
        const auto p = screen()._to_gui_pos({5, 5});
        EXPECT_GE(p.first, 0);
    }
}

TEST(UnderColor, FromStoredValues) {
    struct Case {
        const char* json;
        std::optional<Rgb> color;
    };
    // Each case checks one rule. Exactly three entries are required. Numbers are clamped to 0..255
    // and truncated, so 300 gives 255, -5 gives 0 and 12.9 gives 12. Numeric strings with spaces
    // are accepted. A hex string, a non-numeric string or null makes the result empty.
    const Case cases[] = {
        {"[300, -5, 12.9]", Rgb{255, 0, 12}},
        {"[1, 2, 3]", Rgb{1, 2, 3}},
        {"[\"7\", \" 8 \", 9]", Rgb{7, 8, 9}},
        {"[1, 2]", std::nullopt},
        {"[1, 2, 3, 4]", std::nullopt},
        {"\"#ff0000\"", std::nullopt},
        {"[1, \"x\", 3]", std::nullopt},
        {"[1, 2.5e300, 3]", Rgb{1, 255, 3}},
        {"[1, null, 3]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(render::under_color_from_json(Json::parse(c.json)), c.color);
    }
}

TEST(FittedSize, KeepsAspectAndTruncates) {
    // Fits the 640 x 480 source inside the box with its aspect kept. 800 x 560 is height-bound:
    // 560 * 640 / 480 = 746.7, truncated to 746. 1280 x 400 gives 400 * 4 / 3 = 533.3, truncated
    // to 533.
    EXPECT_EQ(render::fitted_size(640, 480, 640, 480), std::pair(640, 480));
    EXPECT_EQ(render::fitted_size(640, 480, 800, 560), std::pair(746, 560));
    EXPECT_EQ(render::fitted_size(640, 480, 1280, 400), std::pair(533, 400));
    // A zero-width box yields 0 x 0 rather than a negative or divided-by-zero size.
    EXPECT_EQ(render::fitted_size(640, 480, 0, 400), std::pair(0, 0));
}

TEST_F(Frame, SkinViewCacheDropsOnlyForWhatChangedIt) {
    add_skin("gc", "gamecube", "Cube");
    start(catalog());
    const auto& view = presenter().view();
    RenderThreadTestApi(*rt).draw_frame();
    ASSERT_NE(view._skin_surface, nullptr);
    // renders counts full redraws of the skin picture and scales counts re-scalings of it; later
    // steps are measured against these baselines.
    const long r0 = view.renders, s0 = view.scales;

    RenderThreadTestApi(*rt).draw_frame();  // nothing new: one blit
    EXPECT_EQ(std::pair(view.renders, view.scales), std::pair(r0, s0));

    user_resize(400, 300);  // re-scaled, not redrawn
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(std::pair(view.renders, view.scales), std::pair(r0, s0 + 1));

    const Rgba own = presenter().bg()->color;  // an under-colour equal to the background's own colour
    // Setting an under-colour equal to the background's own colour is expected to change nothing
    // visible, so no re-render happens.
    settings->set("skin_bg_colors", {{"gc:Default", {own.r, own.g, own.b}}});
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(view.renders, r0);

    settings->set("gc_dz_en", 1);  // a deadzone switch redraws without new data
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(view.renders, r0 + 1);

    settings->set("show_counters", false);
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(view.renders, r0 + 2);

    report("gamecube", all_pressed(64), 9);  // new data: only the changed elements redrawn and re-scaled
    const long p0 = view.partial_renders;
    intake()._apply_shared_state();
    RenderThreadTestApi(*rt).draw_frame();
    // New controller data leaves the full-render count unchanged and adds one partial render.
    EXPECT_EQ(std::pair(view.renders, view.scales), std::pair(r0 + 2, s0 + 3));
    EXPECT_EQ(view.partial_renders, p0 + 1);
}

TEST_F(Frame, SkinSitsTopLeftWithTheBackgroundColourBeside) {
    add_skin("gc", "gamecube", "Cube");
    start(catalog());
    // "Night": image (0, 0, 40), no colour of its own.
    presenter()._apply_skin(presenter().skin(), &presenter().skin()->backgrounds[1]);
    user_resize(400, 100);                      // a 200-pixel band at the right
    settings->set("skin_bg_colors", {{"gc:Night", {1, 2, 3}}});
    RenderThreadTestApi(*rt).draw_frame();
    // Pixel (100, 50) lies on the skin image at the left; (300, 50) lies in the band beside it.
    EXPECT_EQ(pixel_at(screen().display(), 100, 50), (Rgba{0, 0, 40, 255}));
    const Rgba own = presenter().bg()->color;
    EXPECT_EQ(pixel_at(screen().display(), 300, 50), (Rgba{own.r, own.g, own.b, 255}));  // not the under-colour
}

TEST_F(Frame, DialogThatKeepsThrowingIsClosedAndThePassGoesOn) {
    start({});
    int draws = 0;
    open_dialog(ui::ModalKind::about, [&](ui::Dialogs&, ui::DialogRecord&) {
        ++draws;
        throw std::runtime_error("broken drawer");
    });
    // Three passes with a throwing drawer are expected to close the dialog, so passes four and
    // five no longer call it.
    for (int i = 0; i < 5; ++i) rt->pass();
    EXPECT_EQ(draws, 3);
    EXPECT_FALSE(dialog_host().slot().is_open());

    // A drawer that fails now and then stays open.
    int n = 0;
    open_dialog(ui::ModalKind::about, [&](ui::Dialogs&, ui::DialogRecord&) {
        // Throws on odd calls only. Failures never come twice in a row, so the slot is expected to
        // stay open over ten passes.
        if (++n % 2) throw std::runtime_error("flaky");
    });
    for (int i = 0; i < 10; ++i) rt->pass();
    EXPECT_TRUE(dialog_host().slot().is_open());
}

TEST_F(Frame, ProgressFrameShowsNothingElse) {
    add_skin("gc", "gamecube", "Cube");
    start(catalog());
    int drawn = 0;
    open_dialog(ui::ModalKind::about, [&](ui::Dialogs&, ui::DialogRecord&) { ++drawn; });
    {
        std::lock_guard lk(shared.lock);
        // While progress is set, a frame must neither call the dialog drawer nor re-render the
        // skin.
        shared.progress = ProgressInfo{"Writing", 1, 2, false, ProgressKind::mempak_write};
    }
    const long renders = presenter().view().renders;
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(presenter().view().renders, renders);
    {
        std::lock_guard lk(shared.lock);
        shared.progress.reset();
    }
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(drawn, 1);
}

TEST_F(Frame, CloseIsRefusedDuringAFlash) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        // Progress with the default kind stands for a flash here, and the quit event below must be
        // refused while it is set.
        shared.progress = ProgressInfo{"Flashing page 3", 1, 2, false};
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    RenderThreadTestApi(*rt).handle_events();
    EXPECT_FALSE(rt->quit_requested());
    // The refusal shows a status toast instead of quitting.
    EXPECT_EQ(displays().toast()._status_msg, "Firmware update in progress - close is temporarily disabled.");
    {
        std::lock_guard lk(shared.lock);
        shared.progress.reset();
    }
    SDL_PushEvent(&quit);
    RenderThreadTestApi(*rt).handle_events();
    // Once progress is cleared, the same quit event is honoured.
    EXPECT_TRUE(rt->quit_requested());
}

}  // namespace
}  // namespace korvi::testing

namespace korvi::testing {
namespace {

// A pass with nothing new presents nothing; each kind of news draws one frame.
TEST_F(Frame, OnlyNewsIsDrawn) {
    add_skin("gc", "gamecube", "Cube");
    start(catalog());
    rt->pass();
    struct Case {
        const char* news;
        std::function<void()> make;
    };
    std::int64_t ts = 0;
    // The cases run in order and share ts and the current packet. Each one makes one kind of
    // change and then expects a single drawn frame followed by a skipped one.
    const Case cases[] = {
        {"nothing", [] {}},
        {"a window event", [] {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             SDL_PushEvent(&e);
         }},
        {"a packet", [&] {
             // Toggles between all-pressed and none-pressed so the packet always differs from the
             // last one.
             const bool was_pressed = *shared.ctrl_packet == all_pressed(64);
             report("gamecube", was_pressed ? none_pressed(64) : all_pressed(64), ++ts);
         }},
        {"the same packet again", [&] { report("gamecube", *shared.ctrl_packet, ++ts); }},
        {"a toast", [&] { displays()._set_toast("Hi", {1, 2, 3}, 1.0); }},
        {"the toast's end", [&] { clock.advance_ns(2'000'000'000); }},
        {"a deadzone switch", [&] { settings->set("gc_dz_en", 1); }},
        {"terminal text", [&] {
             std::lock_guard lk(shared.lock);
             shared.legacy_ascii_pending = std::string("x");
         }},
        {"a resize", [&] { user_resize(640, 400); }},
        {"an OLED picture", [&] {
             std::lock_guard lk(shared.lock);
             shared.menu_pixels = std::make_shared<const std::vector<std::uint8_t>>(1024, 0x0F);
         }},
    };
    // One packet before the loop creates the skin surfaces whose identity is then tracked.
    report("gamecube", all_pressed(64), ++ts);
    rt->pass();
    SDL_Surface* const picture = presenter().view()._skin_surface.get();
    SDL_Surface* const scaled = presenter().view()._skin_scaled_surface.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.news);
        // Checked just before the resize case runs, so every earlier case must have reused both
        // surfaces.
        if (std::string(c.news) == "a resize") {
            // Packets, toasts and settings redraw into the same buffers.
            EXPECT_EQ(presenter().view()._skin_surface.get(), picture);
            EXPECT_EQ(presenter().view()._skin_scaled_surface.get(), scaled);
        }
        c.make();
        const long skipped = RenderThreadTestApi(*rt).pass_stats().frames_skipped;
        rt->pass();
        const bool none = std::string(c.news) == "nothing" || std::string(c.news) == "the same packet again";
        // A case with no news adds one skipped frame on the first pass; every case adds one on the
        // second.
        EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().frames_skipped, skipped + (none ? 1 : 0));
        rt->pass();  // and then nothing again
        EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().frames_skipped, skipped + (none ? 2 : 1));
    }
    // A dialog is drawn every pass.
    open_dialog(ui::ModalKind::about);
    const long skipped = RenderThreadTestApi(*rt).pass_stats().frames_skipped;
    rt->pass();
    rt->pass();
    // With a dialog open, neither pass is skipped.
    EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().frames_skipped, skipped);
}

}  // namespace
}  // namespace korvi::testing
