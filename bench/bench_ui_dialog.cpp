// A frame of the largest dialog at 1920 x 1080: dim, panel, title, a full set of
// widgets with one hovered, and the blit; and the same frame over a kept backdrop. Set KORVI_DIALOG_PNG_DIR to also write
// the frame in both looks as PNG files for a look at what is drawn.
#include <benchmark/benchmark.h>

#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/hint_dialogs.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/terminal_command.h"

namespace korvi::ui {
namespace {

// The sample's own actions: the frame only draws, nothing carries them out.
enum class SampleAction { tab, select, toggle, chip, add, remove, close };

// Builds the whole sample on each call: begin_modal_frame opens the frame, every widget is placed
// in design coordinates on the panel it returns, and finish_modal_frame must come last, after all
// widgets are in place.
void draw_sample(Dialogs& d, DialogRecord& m, ModalLook look) {
    ModalFrame f = begin_modal_frame(d, m, look, {600, 900, 420, 640}, "Key bindings");
    ModalPanel& ui = *f.ui;
    const char* tabs[] = {"NES", "SNES", "N64", "GameCube", "Wii Classic"};
    // Five tabs 110 px apart and 104 px wide leave a 6 px gap between them; only index 2 ("N64")
    // gets true for its flag.
    for (int i = 0; i < 5; ++i)
        ui.emplace<TabWidget>(Rect{16 + i * 110, 46, 104, 26}, tabs[i], i == 2,
                              WidgetAction(SampleAction::tab, tabs[i]));
    // Eight rows 34 px apart from y 86: the last starts at 324 and ends at 348, clear of the first
    // command line at 370.
    for (int row = 0; row < 8; ++row) {
        const int y = 86 + row * 34;
        // The checkbox flag is true on even rows, and each action carries its row index as a
        // 64-bit integer.
        ui.emplace<CheckBoxWidget>(Rect{16, y, 240, 24}, "Binding " + std::to_string(row + 1), row % 2 == 0,
                                   WidgetAction(SampleAction::select, std::int64_t{row}));
        // The first flag is false on rows 0, 3 and 6; the second is false only on row 5, so the
        // set holds each combination at least once.
        ui.emplace<ToggleButtonWidget>(Rect{300, y, 60, 24}, row % 3 != 0, row != 5,
                                       WidgetAction(SampleAction::toggle));
        // Four chips per row, 60 px apart. The first flag picks chip row % 4 (row 0 → chip 0, row
        // 5 → chip 1), the second is false for chip 3, and the last is true for chip 2 only.
        for (int c = 0; c < 4; ++c)
            ui.emplace<ChipWidget>(Rect{380 + c * 60, y, 54, 22}, "B" + std::to_string(c), c == row % 4, c != 3,
                                   WidgetAction(SampleAction::chip), c == 2);
    }
    // Spans the design width less a 16 px margin on each side.
    const int cmd_w = f.design.w - 32;
    // The two command lines differ in their second text (one set, one empty) and in their tags "a"
    // and "b", so both forms are drawn.
    ui.emplace<TerminalCommandWidget>(Rect{16, 370, cmd_w, 30}, "sudo usermod -aG input $USER && newgrp input",
                                      "copied", WidgetAction(CommonAction::copy_command, "a"));
    ui.emplace<TerminalCommandWidget>(Rect{16, 408, cmd_w, 30}, "echo 'KERNEL==\"uinput\", GROUP=\"input\"'", "",
                                      WidgetAction(CommonAction::copy_command, "b"));
    ui.emplace<LinkWidget>(Rect{16, 452, 200, 16}, "Open the product page", WidgetAction(CommonAction::open_url));
    // 50 px above the design bottom; with 32 px high buttons this leaves 18 px below them.
    const int by = f.design.h - 50;
    ui.emplace<ButtonWidget>(Rect{16, by, 110, 32}, "Add", ButtonStyle::primary, true, WidgetAction(SampleAction::add));
    // The only button passed false, beside two passed true.
    ui.emplace<ButtonWidget>(Rect{136, by, 110, 32}, "Remove", ButtonStyle::decline, false,
                             WidgetAction(SampleAction::remove));
    // At w - 126 with a width of 110, the right margin is 16 px, the same as the left.
    ui.emplace<ButtonWidget>(Rect{f.design.w - 126, by, 110, 32}, "Close", ButtonStyle::neutral, true,
                             WidgetAction(SampleAction::close));
    finish_modal_frame(d, m, f);
}

// Members initialise in declaration order, so host must come before dialogs, which is built from
// host.roles().
struct Scene {
    testing::Fakes<testing::FakeGui> host{1920, 1080};
    Dialogs dialogs{host.roles()};
    std::shared_ptr<DialogRecord> rec = std::make_shared<DialogRecord>(ModalKind::keybinds);
    explicit Scene(ModalLook look) {
        // The lambda captures look by value, so every later redraw of the record uses the look
        // given to this constructor.
        dialogs.open(_make_modal(rec, [look](Dialogs& d, DialogRecord& m) { draw_sample(d, m, look); }));
        // 960 - 450 + 420 = 930 and 540 - 320 + 98 = 318: the design point (420, 98) lies inside
        // the first chip of row 0 (x 380..434, y 86..108).
        host.mouse = {960 - 450 + 420, 540 - 320 + 98};  // over a chip
    }
};

void BM_LargestDialogFrame(benchmark::State& state) {
    Scene scene(ModalLook::second);
    for (auto _ : state) {
        // Each iteration draws the complete dialog again; DoNotOptimize keeps the pixel writes
        // from being dropped.
        scene.dialogs._draw_modal();
        benchmark::DoNotOptimize(scene.host.gui->pixels);
    }
}
BENCHMARK(BM_LargestDialogFrame)->Unit(benchmark::kMillisecond);

// The same dialog once it is drawn, with nothing under it changed (the window
// then puts back the kept dimmed backdrop): the hover moves between two chips
// every frame, so only those two chips are drawn again. Floor: one copy of the
// panel's area (BM_PanelCopyFloor).
void BM_DialogFrameAfterFirstDraw(benchmark::State& state) {
    // The first draw runs under keep, which stores the dimmed backdrop. Switching to reuse
    // afterwards makes the timed frames put it back instead of drawing it again.
    Scene scene(ModalLook::second);
    scene.dialogs.set_backdrop(Dialogs::Backdrop::keep);
    scene.dialogs._draw_modal();
    scene.dialogs.set_backdrop(Dialogs::Backdrop::reuse);
    // 60 px right of the first point is x 480 in design terms, inside the second chip of the same
    // row (440..494).
    const Point chips[2] = {scene.host.mouse, {scene.host.mouse.x + 60, scene.host.mouse.y}};
    int i = 0;
    for (auto _ : state) {
        // ++i % 2 yields 1, 0, 1, …, so the first timed frame already moves the hover off the chip
        // used in the first draw.
        scene.host.mouse = chips[++i % 2];
        scene.dialogs._draw_modal();
        benchmark::DoNotOptimize(scene.host.gui->pixels);
    }
    // Each timed frame must count one reuse; any difference means some frame drew the backdrop
    // again.
    if (scene.dialogs.backdrop_reuses() != static_cast<long>(state.iterations()))
        state.SkipWithError("the backdrop was drawn again");
}
BENCHMARK(BM_DialogFrameAfterFirstDraw)->Unit(benchmark::kMillisecond);

// The same with nothing changed at all: the mouse stays on one chip.
void BM_DialogFrameUnchanged(benchmark::State& state) {
    Scene scene(ModalLook::second);
    scene.dialogs.set_backdrop(Dialogs::Backdrop::keep);
    scene.dialogs._draw_modal();
    scene.dialogs.set_backdrop(Dialogs::Backdrop::reuse);
    for (auto _ : state) {
        scene.dialogs._draw_modal();
        benchmark::DoNotOptimize(scene.host.gui->pixels);
    }
    if (scene.dialogs.backdrop_reuses() != static_cast<long>(state.iterations()))
        state.SkipWithError("the backdrop was drawn again");
    // With the mouse never moving, no part of the kept panel may be drawn again.
    if (scene.dialogs.kept_panel().last_drawn() != KeptPanel::Drawn::none)
        state.SkipWithError("the panel was drawn again");
}
BENCHMARK(BM_DialogFrameUnchanged)->Unit(benchmark::kMillisecond);

// The floor of the two above: one copy of the panel's pixels onto the layer.
void BM_PanelCopyFloor(benchmark::State& state) {
    Scene scene(ModalLook::second);
    scene.dialogs._draw_modal();
    // The record's rect is read after the first draw, which gives the position and size to copy.
    const Rect r = *scene.rec->rect;
    SDL_Surface* layer = scene.host.gui.get();
    // One Uint32 per panel pixel with an arbitrary fill; only the cost of the copy matters.
    std::vector<Uint32> panel(static_cast<std::size_t>(r.w) * r.h, 0x80402010u);
    for (auto _ : state) {
        // The copy goes row by row because the layer's pitch can exceed its width × 4. Each row
        // starts (r.y + y) × pitch + r.x × 4 bytes into the layer, assuming 4 bytes per pixel.
        for (int y = 0; y < r.h; ++y)
            std::memcpy(static_cast<Uint8*>(layer->pixels) + static_cast<std::ptrdiff_t>(r.y + y) * layer->pitch +
                            r.x * 4,
                        panel.data() + static_cast<std::size_t>(y) * r.w, static_cast<std::size_t>(r.w) * 4);
        benchmark::DoNotOptimize(layer->pixels);
        // ClobberMemory keeps the compiler from treating the repeated identical copies as dead
        // stores.
        benchmark::ClobberMemory();
    }
    // The label records the copied size so it can be compared with the dialog benchmarks.
    state.SetLabel(std::to_string(r.w) + " x " + std::to_string(r.h));
}
BENCHMARK(BM_PanelCopyFloor)->Unit(benchmark::kMillisecond);

// The dialogs with a drawer of their own, once drawn, over the kept backdrop:
// the hover moves between two of their widgets every frame. Compare with
// BM_DialogFrameAfterFirstDraw.
struct DialogOfKind {
    // open sets up the host and opens one dialog; first and second each pick the widget to hover
    // on alternate frames.
    std::function<void(testing::FakeHost&, Dialogs&)> open;
    std::function<bool(const ModalWidget&)> first, second;
};

// Matches only a ButtonWidget whose text is exactly equal; widgets of any other type never match.
// The text is captured by value, so the predicate outlives its argument.
std::function<bool(const ModalWidget&)> labelled(std::string text) {
    return [text](const ModalWidget& w) {
        const auto* b = dynamic_cast<const ButtonWidget*>(&w);
        return b && b->text == text;
    };
}
template <class W>
bool of_kind(const ModalWidget& w) {
    return dynamic_cast<const W*>(&w) != nullptr;
}

// Twelve entries, versions "1.0" through "1.11", each with the same two lines.
std::vector<ChangelogEntry> sample_changelog() {
    std::vector<ChangelogEntry> log;
    for (int v = 0; v < 12; ++v) log.push_back({"1." + std::to_string(v), {"A change worth a line or two", "Fixes"}});
    return log;
}

DialogOfKind dialog_of_kind(int kind) {
    // Kinds 0 to 3 are explicit; any other value falls to the firmware offer.
    switch (kind) {
        case 0:
            return {[](testing::FakeHost& host, Dialogs& d) {
                        // Twelve bindings that differ only in name, stored in the settings before
                        // open_keybinds is called.
                        nlohmann::ordered_json binds = nlohmann::ordered_json::array();
                        for (int i = 0; i < 12; ++i)
                            binds.push_back({{"ctrl_type", "n64"}, {"buttons", {"a"}}, {"key", "f1"},
                                             {"name", "Binding " + std::to_string(i)}});
                        host.settings().set("keybindings", binds);
                        host.settings().set("keybinds_enabled", true);
                        open_keybinds(d, "n64", 0);
                    },
                    labelled("Add"), labelled("Edit")};
        case 1:
            return {[](testing::FakeHost& host, Dialogs& d) {
                        host.art_root = KORVI_RESOURCES_DIR;
                        open_keybind_edit(d, "n64", -1, nullptr);
                    },
                    labelled("Save"), labelled("Cancel")};
        case 2:
            return {[](testing::FakeHost&, Dialogs& d) {
                        // One text line and one command line; the command widget is the first
                        // hover target.
                        open_port_error(d, "/dev/ttyUSB0", "Permission denied",
                                        {{HintLine::Kind::text, "Add your user to the 'dialout' group:"},
                                         {HintLine::Kind::cmd, "sudo usermod -aG dialout $USER"}});
                    },
                    of_kind<TerminalCommandWidget>, labelled("OK")};
        case 3:
            return {[](testing::FakeHost&, Dialogs& d) {
                        open_update_available(d, {"V2.2.0", "https://example.org/korvi", "", sample_changelog()});
                    },
                    labelled("OK"), labelled("Skip This Version")};
        default:
            return {[](testing::FakeHost&, Dialogs& d) {
                        open_fw_update_available(d, {"Adapter", "2.0", "https://example.org/fw.bin",
                                                     "https://example.org/fw", sample_changelog()});
                    },
                    labelled("Yes, Update"), labelled("Not Now")};
    }
}

void BM_DialogKindFrameAfterFirstDraw(benchmark::State& state, int kind) {
    testing::FakeHost host(1920, 1080);
    Dialogs dialogs(host.roles());
    const DialogOfKind dialog = dialog_of_kind(kind);
    // The dialog must be open before the keep draw, or there is nothing to draw over the backdrop.
    dialog.open(host, dialogs);
    dialogs.set_backdrop(Dialogs::Backdrop::keep);
    dialogs._draw_modal();
    dialogs.set_backdrop(Dialogs::Backdrop::reuse);
    const std::shared_ptr<DialogRecord> rec = dialogs.modal()->record();
    std::vector<Point> at;
    // For each picker, the first matching widget in panel order gives one point, its centre in
    // window coordinates. For example, a widget at (100, 200) sized 110 × 32 gives (155, 216).
    // Because of the break, a label used more than once still gives only one point.
    for (const auto& pick : {dialog.first, dialog.second})
        for (const auto& w : rec->_ui_panel->widgets())
            if (pick(*w)) {
                const Rect g = _modal_abs_rect(*rec, w->rect);
                at.push_back({g.x + g.w / 2, g.y + g.h / 2});
                break;
            }
    // Fewer than two points means a picker matched nothing, so the run stops before timing.
    if (at.size() != 2) {
        state.SkipWithError("the widgets to hover are not there");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // The hover alternates between the two widgets, starting with the second.
        host.mouse = at[++i % 2];
        dialogs._draw_modal();
        benchmark::DoNotOptimize(host.gui->pixels);
    }
    if (dialogs.backdrop_reuses() != static_cast<long>(state.iterations()))
        state.SkipWithError("the backdrop was drawn again");
    // Expected part: neither a full redraw nor none, since only the two hovered widgets changed.
    if (dialogs.kept_panel().last_drawn() != KeptPanel::Drawn::part)
        state.SkipWithError("more than the hovered widgets was drawn again");
}
// The captured integer becomes kind, and the capture name labels the run.
BENCHMARK_CAPTURE(BM_DialogKindFrameAfterFirstDraw, binding_list, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DialogKindFrameAfterFirstDraw, binding_editor, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DialogKindFrameAfterFirstDraw, hint, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DialogKindFrameAfterFirstDraw, update_offer, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DialogKindFrameAfterFirstDraw, firmware_offer, 4)->Unit(benchmark::kMillisecond);

// The pictures, once, when asked for.
[[maybe_unused]] const bool saved = [] {
    // Runs once during static initialisation, before any benchmark, and only when the variable is
    // set.
    const char* dir = std::getenv("KORVI_DIALOG_PNG_DIR");
    if (!dir) return false;
    for (ModalLook look : {ModalLook::first, ModalLook::second}) {
        Scene scene(look);
        // Shrinking the host to 1000 × 720 before the draw makes the saved pictures smaller than
        // the benchmark frames.
        scene.host.resize(1000, 720);
        scene.dialogs._draw_modal();
        const std::string path =
            std::string(dir) + (look == ModalLook::first ? "/dialog_first.png" : "/dialog_second.png");
        IMG_SavePNG(scene.host.gui.get(), path.c_str());
    }
    // The value only records that the pictures were written; nothing reads it.
    return true;
}();

}  // namespace
}  // namespace korvi::ui
