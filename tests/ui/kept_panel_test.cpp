// A widget dialog keeps its panel between frames and draws again only what
// changed; every frame must be the picture a full draw of the same state gives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/draw.h"
#include "render/text.h"
#include "support/fake_host.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/terminal_command.h"
#include "kept_frame.h"
#include "support/pixels.h"

namespace korvi::ui {
namespace {

using Drawn = KeptPanel::Drawn;

// What the sample dialog shows.
struct Shown {
    // "the panel grows" replaces all four numbers with 420, so the panel's size changes between
    // frames.
    ModalBounds bounds{460, 460, 380, 380};
    std::string label = "Binding one";
    std::string note = "Drawn onto the panel";
    // The bar is progress * 3 pixels wide: 40 gives 120 and 70 gives 210.
    int progress = 40;
    // Empty until a change gives the command box a status.
    std::string status;
    std::string over = "Over A and B";
    // Empty means no fade; the modal's alpha callback returns it as is.
    std::optional<double> alpha;
};

// Design-space places of the widgets, for pointing the mouse at them.
constexpr Rect CHIP_A{120, 90, 54, 22};
// Each constant is also the rectangle draw_sample gives that widget, so pointing at it lands on
// the widget.
constexpr Rect CHIP_B{180, 90, 54, 22};
constexpr Rect CHIP_FADED{240, 90, 54, 22};
constexpr Rect BUTTON{16, 300, 70, 30};
constexpr Rect TERMINAL{16, 250, 300, 30};

// Draws straight onto the panel first, then adds widgets for finish_modal_frame to draw, so
// widgets always sit over the bar, the note and the caret.
void draw_sample(Dialogs& d, DialogRecord& m, const Shown& s) {
    ModalFrame f = begin_modal_frame(d, m, ModalLook::second, s.bounds, "Kept panel");
    // With no panel nothing is drawn and no widget is added.
    if (!f.panel) return;
    SDL_Surface* panel = f.panel.get();
    // Straight onto the panel: a bar, a text, and a caret blinking by the clock.
    render::fill_rect(panel, {16, 200, s.progress * 3, 10}, {80, 200, 120, 255}, render::Blend::replace);
    render::draw_text(panel, d.gui().fonts()._mb_font, s.note, {220, 220, 230}, 16, 215);
    // The phase flips every 500 ms: 250 ms and 350 ms both give phase 0 and show the caret, 750 ms
    // gives phase 1 and hides it.
    if (d.gui().clock().now_ns() / 500'000'000 % 2 == 0)
        render::fill_rect(panel, {200, 215, 2, 16}, {255, 255, 255, 255}, render::Blend::replace);
    // Widgets are added again each frame in this order; later ones draw over earlier ones.
    ModalPanel& ui = *f.ui;
    ui.emplace<TabWidget>(Rect{16, 46, 100, 26}, "First", true);
    ui.emplace<TabWidget>(Rect{120, 46, 100, 26}, "Second", false);
    // Its label runs on under the chips, so drawing a chip again draws it too.
    ui.emplace<CheckBoxWidget>(Rect{16, 90, 90, 24}, s.label + " and a long tail", true);
    // The three chips sit side by side, 60 pixels apart, on the checkbox label's row.
    ui.emplace<ChipWidget>(CHIP_A, "A", true, true, WidgetAction(CommonAction::open_url));
    ui.emplace<ChipWidget>(CHIP_B, "B", false, true, WidgetAction(CommonAction::open_url));
    ui.emplace<ChipWidget>(CHIP_FADED, "C", false, true, WidgetAction(CommonAction::open_url), true);
    // A text over two chips, drawn after them: a chip drawn again stays under it.
    ui.emplace<PanelTextWidget>(d.gui().fonts()._mb_font, s.over, Rgb{250, 120, 60}, CHIP_A.x + 30, CHIP_A.y + 4);
    ui.emplace<ToggleButtonWidget>(Rect{16, 130, 60, 24}, true);
    ui.emplace<LinkWidget>(Rect{100, 130, 60, 16}, "A link wider than its place");
    // The status comes from Shown, so changing it changes only this widget.
    ui.emplace<TerminalCommandWidget>(TERMINAL, "sudo usermod -aG input $USER && newgrp input", s.status);
    ui.emplace<ButtonWidget>(BUTTON, "Close this", ButtonStyle::primary);
    // Hands the panel and its widgets to the shared frame code to be put on the layer.
    finish_modal_frame(d, m, f);
}

using kept_frame::draw_under;

// The modal's lambdas capture this, so a scene must stay where it was built and never be copied or
// moved.
struct PanelScene {
    testing::FakeHost host;
    Dialogs dialogs{host.roles()};
    Shown shown;
    // The same record object the open modal draws from, so point_at reads the rect and design size
    // it last got.
    std::shared_ptr<DialogRecord> rec = std::make_shared<DialogRecord>(ModalKind::about);

    PanelScene(int w, int h, Shown s) : host(w, h), shown(std::move(s)) {
        // Both callbacks read `shown` when called, so a change to it shows on the next frame.
        dialogs.open(_make_modal(
            rec, [this](Dialogs& d, DialogRecord& m) { draw_sample(d, m, shown); }, {}, {}, true,
            [this](Dialogs&, DialogRecord&) { return shown.alpha; }));
    }
    // The mouse over a design-space point of the panel (the panel is drawn at
    // its design size unless the window is smaller than the dialog).
    void point_at(Rect r) {
        // An unset rect reads as empty and puts the mouse at the window's origin.
        const Rect p = rec->rect.value_or(Rect{});
        // With no design size recorded the drawn size is used, which makes the scaling 1:1.
        const Size d = rec->_design_size.value_or(Size{p.w, p.h});
        // Design point times drawn size over design size: with the panel at x = 210 and drawn 190
        // wide from a 380 design, CHIP_A's middle x of 147 maps to 210 + 147 * 190 / 380 = 210 +
        // 73 = 283.
        host.mouse = {p.x + (r.x + r.w / 2) * p.w / d.w, p.y + (r.y + r.h / 2) * p.h / d.h};
    }
    // One frame as the window draws it: what is under the dialog only when asked
    // for or when the kept backdrop could not stand in.
    void frame(Dialogs::Backdrop mode) { kept_frame::frame(dialogs, host.gui.get(), mode); }

    // The same state drawn in full on another host, by a slot that keeps nothing.
    struct Full {
        // A new slot each time, so no kept panel or backdrop carries over between steps.
        Dialogs dialogs;
        std::shared_ptr<DialogRecord> rec = std::make_shared<DialogRecord>(ModalKind::about);
        int cursor_requests = 0;
        // Takes the kept scene's mouse and clock, so hover and the caret's phase match the kept
        // frame.
        Full(testing::FakeHost& host, const PanelScene& like) : dialogs(host.roles()) {
            host.mouse = like.host.mouse;
            host.manual_clock.set_ns(like.host.manual_clock.now_ns());
            // A copy of the state is captured by value, so later changes to the kept scene don't
            // reach this draw.
            const Shown shown = like.shown;
            dialogs.open(_make_modal(
                rec, [shown](Dialogs& d, DialogRecord& m) { draw_sample(d, m, shown); }, {}, {}, true,
                [shown](Dialogs&, DialogRecord&) { return shown.alpha; }));
            // Redraws what lies under the dialog so the reused host shows none of the previous
            // step's picture.
            draw_under(host.gui.get());
            const int before = host.hand_cursor_requests;
            // The draw backdrop mode makes this slot draw everything under the dialog itself
            // instead of reusing anything.
            dialogs.set_backdrop(Dialogs::Backdrop::draw);
            dialogs._draw_modal();
            // Only the requests this full draw made are counted.
            cursor_requests = host.hand_cursor_requests - before;
        }
    };
};

using korvi::testing::same_pixels;

// One step of the run, applied to the same scene as all earlier steps.
struct PanelChange {
    const char* what;
    std::function<void(PanelScene&)> apply;
    // This field can't be empty here, so every step checks it in reuse mode.
    Drawn drawn;  // what the kept panel draws again over a kept backdrop
};

TEST(KeptPanel, FrameEqualsAFullDrawOfTheSameState) {
    testing::init_sdl_for_tests();
    const std::vector<PanelChange> changes = {
        {"nothing", [](PanelScene&) {}, Drawn::none},
        {"hover onto a chip the label reaches under", [](PanelScene& s) { s.point_at(CHIP_A); }, Drawn::part},
        {"hover to the next chip", [](PanelScene& s) { s.point_at(CHIP_B); }, Drawn::part},
        {"hover onto a faded chip", [](PanelScene& s) { s.point_at(CHIP_FADED); }, Drawn::part},
        {"hover onto the command box", [](PanelScene& s) { s.point_at(TERMINAL); }, Drawn::part},
        {"hover onto the button", [](PanelScene& s) { s.point_at(BUTTON); }, Drawn::part},
        {"hover leaves the panel",
         [](PanelScene& s) {
             // (2, 2) is in the window's corner, away from the panel.
             s.host.mouse = {2, 2};
         },
         Drawn::part},
        {"nothing again", [](PanelScene&) {}, Drawn::none},
        {"a widget's text", [](PanelScene& s) { s.shown.label = "Binding two"; }, Drawn::part},
        {"the command's status", [](PanelScene& s) { s.shown.status = "copied"; }, Drawn::part},
        {"the text over the chips", [](PanelScene& s) { s.shown.over = "Over B"; }, Drawn::part},
        {"a text drawn onto the panel", [](PanelScene& s) { s.shown.note = "Drawn anew"; }, Drawn::whole},
        {"progress moves", [](PanelScene& s) { s.shown.progress = 70; }, Drawn::whole},
        {"the clock, within the caret's phase", [](PanelScene& s) { s.host.manual_clock.advance_ns(100'000'000); },
         Drawn::none},
        {"the caret blinks", [](PanelScene& s) { s.host.manual_clock.advance_ns(500'000'000); }, Drawn::whole},
        {"the dialog fades, hover moves", [](PanelScene& s) { s.shown.alpha = 128.0, s.point_at(CHIP_B); }, Drawn::part},
        {"hover moves while faded", [](PanelScene& s) { s.point_at(CHIP_A); }, Drawn::part},
        {"opaque again", [](PanelScene& s) { s.shown.alpha.reset(); }, Drawn::none},
        {"the panel grows",
         [](PanelScene& s) {
             // A bigger panel than before, so the kept panel can't be drawn again in part.
             s.shown.bounds = {460, 460, 420, 420};
         },
         Drawn::whole},
        {"hover after growing", [](PanelScene& s) { s.point_at(CHIP_B); }, Drawn::part},
    };
    struct Window {
        const char* what;
        int w, h;
    };
    // At its design size, and shrunk: the panel then scales to its place.
    for (const Window win : {Window{"full size", 800, 560}, Window{"shrunk", 330, 300}}) {
        // One host for all full draws at this size; each Full opens a new slot on it and redraws
        // what lies under the dialog first.
        testing::FakeHost full_host(win.w, win.h);
        // All three backdrop modes, each on a new scene.
        for (const auto mode : {Dialogs::Backdrop::reuse, Dialogs::Backdrop::keep, Dialogs::Backdrop::draw}) {
            PanelScene kept(win.w, win.h, Shown{});
            // A first frame with a kept backdrop sets up what the later frames reuse or keep.
            kept.frame(Dialogs::Backdrop::keep);
            for (const PanelChange& c : changes) {
                SCOPED_TRACE(std::string(win.what) + ", backdrop mode " + std::to_string(static_cast<int>(mode)) +
                             ": " + c.what);
                // Changes build on one another in the same scene, in the order listed.
                c.apply(kept);
                const int cursor_before = kept.host.hand_cursor_requests;
                kept.frame(mode);

                // A slot of its own, so that nothing is kept from before.
                PanelScene::Full full(full_host, kept);
                EXPECT_TRUE(same_pixels(kept.host.gui.get(), full_host.gui.get()));
                EXPECT_EQ(kept.rec->rect, full.rec->rect);
                // The kept frame must request the hand cursor exactly as often as the full draw.
                EXPECT_EQ(kept.host.hand_cursor_requests - cursor_before, full.cursor_requests);
                if (mode == Dialogs::Backdrop::reuse) {
                    // Checked only when the backdrop was reused.
                    EXPECT_EQ(kept.dialogs.kept_panel().last_drawn(), c.drawn);
                }
            }
        }
    }
}

// A resize between two reused frames must still give the full picture at the new size.
TEST(KeptPanel, AWindowResizeDrawsTheWholeFrame) {
    testing::init_sdl_for_tests();
    PanelScene kept(800, 560, Shown{});
    kept.frame(Dialogs::Backdrop::keep);
    kept.frame(Dialogs::Backdrop::reuse);
    kept.host.resize(900, 600);
    kept.frame(Dialogs::Backdrop::reuse);
    testing::FakeHost full_host(900, 600);
    const PanelScene::Full full(full_host, kept);
    EXPECT_TRUE(same_pixels(kept.host.gui.get(), full_host.gui.get()));
}

// A dialog drawn by its own blit in between, over the same kept backdrop: the
// kept picture is put back where that one drew.
TEST(KeptPanel, ADialogInBetweenLeavesTheKeptPictureToBePutBack) {
    // The second case puts the dialog in between at exactly the sample's bounds.
    testing::init_sdl_for_tests();
    // Elsewhere, and at the very place of the kept one.
    for (const ModalBounds between : {ModalBounds{300, 300, 200, 200}, Shown{}.bounds}) {
        PanelScene kept(800, 560, Shown{});
        kept.frame(Dialogs::Backdrop::keep);
        // Held so the sample dialog can be opened again with its kept panel.
        const std::shared_ptr<Modal> sample = kept.dialogs.modal();
        auto other_rec = std::make_shared<DialogRecord>(ModalKind::setting);
        // This dialog blits its own panel and has no widgets, so it draws over the kept backdrop
        // itself.
        kept.dialogs.open(_make_modal(other_rec, [between](Dialogs& d, DialogRecord& m) {
            ModalFrame f = begin_modal_frame(d, m, ModalLook::second, between, "Between");
            if (!f.panel) return;
            render::fill_rect(f.panel.get(), {20, 60, 100, 20}, {200, 40, 40, 255}, render::Blend::replace);
            _blit_modal_panel(d, m, f.panel.get(), f.px, f.py, f.size.target_w, f.size.target_h);
        }));
        // The dialog in between must also reuse the backdrop the sample kept.
        kept.frame(Dialogs::Backdrop::reuse);
        ASSERT_TRUE(kept.dialogs.backdrop_reused());
        // The sample returns, and its next frame must restore what the dialog in between drew
        // over.
        kept.dialogs.open(sample);
        kept.frame(Dialogs::Backdrop::reuse);
        ASSERT_TRUE(kept.dialogs.backdrop_reused());
        // The kept picture is put back, so no part of the panel is drawn again.
        EXPECT_EQ(kept.dialogs.kept_panel().last_drawn(), Drawn::none);
        testing::FakeHost full_host(800, 560);
        const PanelScene::Full full(full_host, kept);
        // min_w tells the two cases apart in a failure.
        EXPECT_TRUE(same_pixels(kept.host.gui.get(), full_host.gui.get())) << between.min_w;
    }
}

// The place a widget says it draws in holds every pixel it draws, texts that
// run past the widget's rectangle included.
TEST(KeptPanel, AWidgetDrawsOnlyInsideItsDrawnArea) {
    // Each widget draws on a layer filled with a value used nowhere else, and every pixel outside
    // its drawn area must still hold that value.
    testing::init_sdl_for_tests();
    testing::FakeHost host(400, 200);
    const std::string long_text = "A text far wider than the place it was given";
    std::vector<std::unique_ptr<ModalWidget>> widgets;
    // Much narrower than long_text, so every text widget's text runs past its rectangle.
    const Rect r{150, 80, 40, 20};
    widgets.push_back(std::make_unique<ButtonWidget>(r, long_text, ButtonStyle::primary));
    widgets.push_back(std::make_unique<LinkWidget>(r, long_text));
    widgets.push_back(std::make_unique<CheckBoxWidget>(r, long_text, true));
    // Far smaller than what a toggle usually needs, to check its drawn area still holds it.
    widgets.push_back(std::make_unique<ToggleButtonWidget>(Rect{150, 80, 10, 8}, false));
    widgets.push_back(std::make_unique<TabWidget>(r, long_text, false));
    widgets.push_back(std::make_unique<ChipWidget>(r, long_text, false));
    widgets.push_back(std::make_unique<ChipWidget>(r, long_text, false, true, std::nullopt, true));
    // A narrow box with a status, and below a wide box with a command longer than the box.
    widgets.push_back(std::make_unique<TerminalCommandWidget>(Rect{150, 80, 30, 20}, long_text, "failed"));
    widgets.push_back(std::make_unique<TerminalCommandWidget>(Rect{20, 60, 360, 40}, long_text + " && " + long_text));
    widgets.push_back(std::make_unique<PanelTextWidget>(host.fonts()._mb_font, long_text, Rgb{250, 250, 250}, 150, 80));
    widgets.push_back(std::make_unique<ImageButtonWidget>(r, testing::make_argb_surface(60, 30, {200, 10, 10, 255}),
                                                          true, "gamecube", "A"));
    // Neither widget colours nor a blend over it are likely to leave exactly this value.
    const Rgba sentinel{1, 2, 3, 4};
    for (const auto& w : widgets) {
        for (const bool hovered : {false, true}) {
            const auto& widget = *w;
            SCOPED_TRACE(std::string(typeid(widget).name()) + (hovered ? " hovered" : ""));
            // Refilled before each draw so every widget and hover state starts from the sentinel.
            render::fill_rect(host.gui.get(), {0, 0, 400, 200}, sentinel, render::Blend::replace);
            w->draw(host.gui.get(), host, hovered);
            // The area the widget reports must exist for every widget here.
            const std::optional<Rect> area = w->drawn_area(host);
            ASSERT_TRUE(area);
            int outside = 0;
            // Counts every pixel outside the area that no longer holds the sentinel; one is enough
            // to fail.
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 400; ++x)
                    if (!area->contains(x, y) && testing::pixel_at(host.gui.get(), x, y) != sentinel) ++outside;
            EXPECT_EQ(outside, 0);
        }
    }
}

// Widgets draw alike only when every drawn field is the same.
TEST(KeptPanel, WidgetsDrawAlikeOnlyWithTheSameState) {
    // Each check below differs from the first widget in one field or in its type.
    const Rect r{10, 10, 50, 20};
    const ChipWidget chip(r, "A", false);
    EXPECT_TRUE(chip.draws_like(ChipWidget(r, "A", false)));
    EXPECT_FALSE(chip.draws_like(ChipWidget(r, "B", false)));
    EXPECT_FALSE(chip.draws_like(ChipWidget(r, "A", true)));
    EXPECT_FALSE(chip.draws_like(ChipWidget(r, "A", false, false)));
    EXPECT_FALSE(chip.draws_like(ChipWidget(r, "A", false, true, std::nullopt, true)));
    EXPECT_FALSE(chip.draws_like(ChipWidget(Rect{11, 10, 50, 20}, "A", false)));
    EXPECT_FALSE(chip.draws_like(TabWidget(r, "A", false)));
    const ButtonWidget button(r, "OK", ButtonStyle::primary);
    EXPECT_TRUE(button.draws_like(ButtonWidget(r, "OK", ButtonStyle::primary)));
    EXPECT_FALSE(button.draws_like(ButtonWidget(r, "OK", ButtonStyle::neutral)));
    EXPECT_FALSE(button.draws_like(ButtonWidget(r, "OK", ButtonStyle::wizard_browse_choice)));
    EXPECT_FALSE(button.draws_like(ButtonWidget(r, "OK", ButtonStyle::primary, false)));
    EXPECT_FALSE(button.draws_like(ButtonWidget(r, "Cancel", ButtonStyle::primary)));
    const TerminalCommandWidget term(r, "ls", "");
    EXPECT_TRUE(term.draws_like(TerminalCommandWidget(r, "ls", "")));
    EXPECT_FALSE(term.draws_like(TerminalCommandWidget(r, "ls", "copied")));
    EXPECT_FALSE(term.draws_like(TerminalCommandWidget(r, "ls -l", "")));
    // The font pointer is only compared, so any distinct address does as a font.
    static char some_font;
    TTF_Font* font = reinterpret_cast<TTF_Font*>(&some_font);  // only compared, never drawn with
    const PanelTextWidget text(font, "Hint", {1, 2, 3}, 10, 20);
    EXPECT_TRUE(text.draws_like(PanelTextWidget(font, "Hint", {1, 2, 3}, 10, 20)));
    EXPECT_FALSE(text.draws_like(PanelTextWidget(font, "Hint!", {1, 2, 3}, 10, 20)));
    EXPECT_FALSE(text.draws_like(PanelTextWidget(font, "Hint", {1, 2, 4}, 10, 20)));
    EXPECT_FALSE(text.draws_like(PanelTextWidget(font, "Hint", {1, 2, 3}, 11, 20)));
    EXPECT_FALSE(text.draws_like(PanelTextWidget(font, "Hint", {1, 2, 3}, 10, 21)));
    // A null font counts as a different font.
    EXPECT_FALSE(text.draws_like(PanelTextWidget(nullptr, "Hint", {1, 2, 3}, 10, 20)));
    EXPECT_FALSE(text.draws_like(LinkWidget(r, "Hint")));
}

}  // namespace
}  // namespace korvi::ui
