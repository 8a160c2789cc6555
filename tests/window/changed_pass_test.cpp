// A pass after new controller data redraws, rescales and presents only the
// elements whose drawn state changed; the picture equals a full drawing.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "render/skin_view.h"
#include "render_fixture.h"
#include "support/pixels.h"

namespace korvi::testing {
namespace {

class ChangedPass : public RenderCore {
protected:
    // The window at the given size, its first packet drawn and kept; returns
    // that packet's timestamp.
    std::int64_t start_at(int w, int h) {
        start(catalog());
        user_resize(w, h);
        report("gamecube", none_pressed(64), 1);
        rt->pass();
        rt->pass();
        return 1;
    }
};

SDL_Surface* copy_of(SDL_Surface* s) { return SDL_ConvertSurface(s, s->format, 0); }

// One packet of 64 entries: each pressed with the given odds, from a fixed seed.
std::string random_packet(std::mt19937& rng, double odds) {
    std::bernoulli_distribution pressed(odds);
    std::string p(64, '\0');
    for (char& c : p)
        if (pressed(rng)) c = '1';
    return p;
}

// After each change, the window of a pass that drew only the changes equals
// the window of a full pass over fresh pictures of the same state.
TEST_F(ChangedPass, PictureEqualsAFullPassOfTheSameState) {
    write_busy_skin(tmp / "skins" / "busy", "gamecube", 160, 90, 30, 2);
    struct Size {
        int w, h;
    };
    // Native, enlarged, shrunk, and a band of background colour beside.
    for (const Size win : {Size{160, 90}, Size{241, 136}, Size{101, 57}, Size{300, 120}}) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        std::int64_t ts = start_at(win.w, win.h);
        std::mt19937 rng(7);
        struct Case {
            const char* change;
            std::string packet;
            bool changes = true;  // the state on show repeated draws nothing
        };
        std::vector<Case> cases = {
            {"one entry", [] { std::string p(64, '\0'); p[0] = '1'; return p; }()},
            {"the same again", [] { std::string p(64, '\0'); p[0] = '1'; return p; }(), false},
            {"released", none_pressed(64)},
            {"all pressed", all_pressed(64)},
            {"none pressed", none_pressed(64)},
        };
        for (int i = 0; i < 12; ++i) cases.push_back({"random", random_packet(rng, i % 2 ? 0.1 : 0.5)});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.change);
            report("gamecube", c.packet, ++ts);
            const long changed = RenderThreadTestApi(*rt).pass_stats().changed_passes;
            rt->pass();
            EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().changed_passes, changed + (c.changes ? 1 : 0));
            SDL_Surface* got = copy_of(screen().display());
            ASSERT_NE(got, nullptr);
            // The same state drawn from nothing.
            presenter().drop_view();
            RenderThreadTestApi(*rt).mark_frame_dirty();
            rt->pass();
            EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().last, RenderThreadTestApi::PassKind::full);
            EXPECT_TRUE(same_pixels(got, screen().display()));
            SDL_FreeSurface(got);
        }
        // A counter reset is a change like a packet.
        rt->reset_shown_skin_counters();
        const long changed = RenderThreadTestApi(*rt).pass_stats().changed_passes;
        rt->pass();
        EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().changed_passes, changed + 1);
        SDL_Surface* got = copy_of(screen().display());
        presenter().drop_view();
        RenderThreadTestApi(*rt).mark_frame_dirty();
        rt->pass();
        EXPECT_TRUE(same_pixels(got, screen().display()));
        SDL_FreeSurface(got);
        rt->shutdown();
        rt.reset();
    }
}

// The changed pass presents only the rectangles of the changed elements; what
// lies on top of the skin, or a new window, takes a full pass.
TEST_F(ChangedPass, OnlyAPlainSkinTakesTheChangedPass) {
    write_busy_skin(tmp / "skins" / "busy", "gamecube", 160, 90, 30, 2);
    start(catalog());
    std::int64_t ts = 0;
    report("gamecube", none_pressed(64), ++ts);
    rt->pass();
    struct Case {
        const char* news;
        std::function<void()> make;
        RenderThreadTestApi::PassKind kind;
    };
    const Case cases[] = {
        {"a packet", [] {}, RenderThreadTestApi::PassKind::changed},
        {"a toast", [&] { displays()._set_toast("Hi", {1, 2, 3}, 1.0); }, RenderThreadTestApi::PassKind::full},
        {"while the toast shows", [] {}, RenderThreadTestApi::PassKind::changed},
        {"the toast's end", [&] { clock.advance_ns(2'000'000'000); }, RenderThreadTestApi::PassKind::full},
        {"after it", [] {}, RenderThreadTestApi::PassKind::changed},
        {"a resize", [&] { user_resize(200, 120); }, RenderThreadTestApi::PassKind::full},
        {"a deadzone switch", [&] { settings->set("gc_dz_en", 1); }, RenderThreadTestApi::PassKind::full},
        {"a window event", [] {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             SDL_PushEvent(&e);
         }, RenderThreadTestApi::PassKind::full},
        {"the mouse moving over the skin", [] {
             SDL_Event e{};
             e.type = SDL_MOUSEMOTION;
             e.motion.x = 80;
             e.motion.y = 60;
             SDL_PushEvent(&e);
         }, RenderThreadTestApi::PassKind::changed},
        {"a dialog", [&] { open_dialog(ui::ModalKind::about); }, RenderThreadTestApi::PassKind::full},
        {"the dialog closed", [&] { dialog_host().slot().close(); }, RenderThreadTestApi::PassKind::full},
        {"then a packet", [] {}, RenderThreadTestApi::PassKind::changed},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.news);
        c.make();
        report("gamecube", random_packet(rng, 0.5), ++ts);
        rt->pass();
        EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().last, c.kind);
    }
}

// Pixels of the window a pass changed that do not show the plain skin picture
// after it: changed parts the toast lies on.
long changed_under_toast(SDL_Surface* before, SDL_Surface* after, SDL_Surface* skin) {
    long n = 0;
    for (int y = 0; y < std::min(after->h, skin->h); ++y)
        for (int x = 0; x < std::min(after->w, skin->w); ++x)
            if (pixel_at(before, x, y) != pixel_at(after, x, y) && pixel_at(after, x, y) != pixel_at(skin, x, y)) ++n;
    return n;
}

// A packet while a toast shows redraws only the changed elements and puts the
// toast back where they meet it; the window equals a full pass of the same state,
// whether the layer is the window itself or a bigger picture scaled onto it.
TEST_F(ChangedPass, AToastStaysOverTheChangedParts) {
    write_busy_skin(tmp / "skins" / "busy", "gamecube", 400, 150, 30, 2);
    using Kind = RenderThreadTestApi::PassKind;
    // In this skin entry 3 moves an element away from the toast at the bottom
    // centre, entry 4 one under it.
    auto pressed = [](std::initializer_list<int> entries) {
        std::string p = none_pressed(64);
        for (int e : entries) p[static_cast<std::size_t>(e)] = '1';
        return p;
    };
    struct Step {
        const char* news;
        std::function<void()> make;
        std::string packet;
        Kind kind;
        bool meets_toast = false;  // changed pixels show the toast after the pass
        bool compare = true;       // else the next step builds on this pass's picture
    };
    struct Size {
        int w, h;
        double scale;  // of the GUI layer
    };
    for (const Size win : {Size{600, 225, 1.0}, Size{400, 150, 0.7}, Size{301, 113, 0.53}}) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        std::int64_t ts = start_at(win.w, win.h);
        const Step steps[] = {
            {"a toast", [&] { displays()._set_toast("Connected to the adapter.", {80, 200, 120}, 100.0); },
             none_pressed(64), Kind::full},
            {"a change away from it", [] {}, pressed({3}), Kind::changed, false},
            {"a change under it", [] {}, pressed({3, 4}), Kind::changed, true},
            {"under it again", [] {}, pressed({3}), Kind::changed, true, false},
            {"and again, on the last changed pass", [] {}, pressed({3, 4}), Kind::changed, true},
            {"everything", [] {}, all_pressed(64), Kind::changed, true},
            {"a new toast text", [&] { displays()._set_toast("Binding fired", {220, 80, 80}, 100.0); },
             all_pressed(64), Kind::full},
            {"under the new toast", [] {}, pressed({4}), Kind::changed, true},
            {"a dialog over it", [&] { open_dialog(ui::ModalKind::about); }, pressed({4}), Kind::full},
            {"the dialog closed", [&] { dialog_host().slot().close(); }, pressed({4}), Kind::full},
            {"under it after the dialog", [] {}, pressed({}), Kind::changed, true},
            // Each progress frame dims what the window shows once more: no second pass to compare.
            {"progress over it", [&] {
                 std::lock_guard lk(shared.lock);
                 shared.progress = ProgressInfo{"Reading", 1, 4, false};
             }, pressed({}), Kind::full, false, false},
            {"progress gone", [&] {
                 std::lock_guard lk(shared.lock);
                 shared.progress.reset();
             }, pressed({3}), Kind::full},
            {"under it after progress", [] {}, pressed({3, 4}), Kind::changed, true},
            {"the toast's end", [&] { clock.advance_ns(200'000'000'000); }, pressed({4}), Kind::full},
            {"where it was", [] {}, pressed({}), Kind::changed, false},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.news);
            step.make();
            SDL_Surface* before = copy_of(screen().display());
            report("gamecube", step.packet, ++ts);
            rt->pass();
            EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().last, step.kind);
            EXPECT_NEAR(screen().gui_scale(), dialog_host().is_open() ? 1.0 : win.scale, 0.01);
            SDL_Surface* got = copy_of(screen().display());
            ASSERT_NE(got, nullptr);
            if (step.kind == Kind::changed) {
                EXPECT_EQ(changed_under_toast(before, got, presenter().view()._skin_scaled_surface.get()) > 0,
                          step.meets_toast);
            }
            if (step.compare) {
                presenter().drop_view();
                RenderThreadTestApi(*rt).mark_frame_dirty();
                rt->pass();
                EXPECT_TRUE(same_pixels(got, screen().display()));
            }
            SDL_FreeSurface(before);
            SDL_FreeSurface(got);
        }
        rt->shutdown();
        rt.reset();
    }
}

// With nothing new after it, the pass after a frame that showed something
// passing (progress, a toast at its deadline) draws the window without it.
TEST_F(ChangedPass, WhatPassedLeavesTheIdleWindow) {
    write_busy_skin(tmp / "skins" / "busy", "gamecube", 400, 150, 30, 2);
    struct Case {
        const char* what;
        std::function<void()> show;
        std::function<void()> pass_it;  // between the pass that showed it and the next
    };
    const Case cases[] = {
        {"progress ending", [&] {
             std::lock_guard lk(shared.lock);
             shared.progress = ProgressInfo{"Reading", 1, 4, false};
         }, [&] {
             std::lock_guard lk(shared.lock);
             shared.progress.reset();
         }},
        // The deadline passes between the drawing and the present.
        {"a toast's deadline during the pass", [&] { displays()._set_toast("Connected", {80, 200, 120}, 1.0); }, [&] {
             clock.advance_ns(2'000'000'000);
             RenderThreadTestApi(*rt).present_again();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_at(600, 225);
        SDL_Surface* plain = copy_of(screen().display());
        c.show();
        rt->pass();
        ASSERT_FALSE(same_pixels(plain, screen().display()));
        c.pass_it();
        rt->pass();
        EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().last, RenderThreadTestApi::PassKind::full);
        EXPECT_TRUE(same_pixels(plain, screen().display()));
        SDL_FreeSurface(plain);
        rt->shutdown();
        rt.reset();
    }
}

// Our own resize taking effect, with nothing else new, draws and presents the
// whole picture at the new size: the one before may have gone to the old one.
TEST_F(ChangedPass, OwnResizeTakingEffectPresentsInFull) {
    write_busy_skin(tmp / "skins" / "busy", "gamecube", 160, 90, 30, 2);
    start(catalog());
    report("gamecube", none_pressed(64), 1);
    rt->pass();
    rt->pass();
    ASSERT_EQ(RenderThreadTestApi(*rt).pass_stats().last, RenderThreadTestApi::PassKind::skipped);
    // The window system reports the size we set.
    RenderThreadTestApi(*rt).handle_window_resized(screen().win_w(), screen().win_h());
    const long skipped = RenderThreadTestApi(*rt).pass_stats().frames_skipped;
    rt->pass();
    EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().frames_skipped, skipped);
    EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().last, RenderThreadTestApi::PassKind::full);
    EXPECT_EQ(std::pair(screen().display()->w, screen().display()->h), std::pair(screen().win_w(), screen().win_h()));
    EXPECT_EQ(pixel_at(screen().display(), screen().win_w() - 1, screen().win_h() - 1),
              pixel_at(presenter().view()._skin_scaled_surface.get(), screen().win_w() - 1, screen().win_h() - 1));
}

}  // namespace
}  // namespace korvi::testing
