// A frame of the largest dialog at 1920 x 1080: dim, panel, title, a full set of
// widgets with one hovered, and the blit; and the same frame over a kept backdrop. Set KORVI_DIALOG_PNG_DIR to also write
// the frame in both looks as PNG files for a look at what is drawn.
#include <benchmark/benchmark.h>

#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/terminal_command.h"

namespace korvi::ui {
namespace {

// The sample's own actions: the frame only draws, nothing carries them out.
enum class SampleAction { tab, select, toggle, chip, add, remove, close };

void draw_sample(Dialogs& d, DialogRecord& m, ModalLook look) {
    ModalFrame f = begin_modal_frame(d, m, look, {600, 900, 420, 640}, "Key bindings");
    ModalPanel& ui = *f.ui;
    const char* tabs[] = {"NES", "SNES", "N64", "GameCube", "Wii Classic"};
    for (int i = 0; i < 5; ++i)
        ui.emplace<TabWidget>(Rect{16 + i * 110, 46, 104, 26}, tabs[i], i == 2,
                              WidgetAction(SampleAction::tab, tabs[i]));
    for (int row = 0; row < 8; ++row) {
        const int y = 86 + row * 34;
        ui.emplace<CheckBoxWidget>(Rect{16, y, 240, 24}, "Binding " + std::to_string(row + 1), row % 2 == 0,
                                   WidgetAction(SampleAction::select, std::int64_t{row}));
        ui.emplace<ToggleButtonWidget>(Rect{300, y, 60, 24}, row % 3 != 0, row != 5,
                                       WidgetAction(SampleAction::toggle));
        for (int c = 0; c < 4; ++c)
            ui.emplace<ChipWidget>(Rect{380 + c * 60, y, 54, 22}, "B" + std::to_string(c), c == row % 4, c != 3,
                                   WidgetAction(SampleAction::chip), c == 2);
    }
    const int cmd_w = f.design.w - 32;
    ui.emplace<TerminalCommandWidget>(Rect{16, 370, cmd_w, 30}, "sudo usermod -aG input $USER && newgrp input",
                                      "copied", WidgetAction(CommonAction::copy_command, "a"));
    ui.emplace<TerminalCommandWidget>(Rect{16, 408, cmd_w, 30}, "echo 'KERNEL==\"uinput\", GROUP=\"input\"'", "",
                                      WidgetAction(CommonAction::copy_command, "b"));
    ui.emplace<LinkWidget>(Rect{16, 452, 200, 16}, "Open the product page", WidgetAction(CommonAction::open_url));
    const int by = f.design.h - 50;
    ui.emplace<ButtonWidget>(Rect{16, by, 110, 32}, "Add", ButtonStyle::primary, true, WidgetAction(SampleAction::add));
    ui.emplace<ButtonWidget>(Rect{136, by, 110, 32}, "Remove", ButtonStyle::decline, false,
                             WidgetAction(SampleAction::remove));
    ui.emplace<ButtonWidget>(Rect{f.design.w - 126, by, 110, 32}, "Close", ButtonStyle::neutral, true,
                             WidgetAction(SampleAction::close));
    finish_modal_frame(d, m, f);
}

struct Scene {
    testing::Fakes<testing::FakeGui> host{1920, 1080};
    Dialogs dialogs{host.roles()};
    std::shared_ptr<DialogRecord> rec = std::make_shared<DialogRecord>(ModalKind::keybinds);
    explicit Scene(ModalLook look) {
        dialogs.open(_make_modal(rec, [look](Dialogs& d, DialogRecord& m) { draw_sample(d, m, look); }));
        host.mouse = {960 - 450 + 420, 540 - 320 + 98};  // over a chip
    }
};

void BM_LargestDialogFrame(benchmark::State& state) {
    Scene scene(ModalLook::second);
    for (auto _ : state) {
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
    Scene scene(ModalLook::second);
    scene.dialogs.set_backdrop(Dialogs::Backdrop::keep);
    scene.dialogs._draw_modal();
    scene.dialogs.set_backdrop(Dialogs::Backdrop::reuse);
    const Point chips[2] = {scene.host.mouse, {scene.host.mouse.x + 60, scene.host.mouse.y}};
    int i = 0;
    for (auto _ : state) {
        scene.host.mouse = chips[++i % 2];
        scene.dialogs._draw_modal();
        benchmark::DoNotOptimize(scene.host.gui->pixels);
    }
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
    if (scene.dialogs.kept_panel().last_drawn() != KeptPanel::Drawn::none)
        state.SkipWithError("the panel was drawn again");
}
BENCHMARK(BM_DialogFrameUnchanged)->Unit(benchmark::kMillisecond);

// The floor of the two above: one copy of the panel's pixels onto the layer.
void BM_PanelCopyFloor(benchmark::State& state) {
    Scene scene(ModalLook::second);
    scene.dialogs._draw_modal();
    const Rect r = *scene.rec->rect;
    SDL_Surface* layer = scene.host.gui.get();
    std::vector<Uint32> panel(static_cast<std::size_t>(r.w) * r.h, 0x80402010u);
    for (auto _ : state) {
        for (int y = 0; y < r.h; ++y)
            std::memcpy(static_cast<Uint8*>(layer->pixels) + static_cast<std::ptrdiff_t>(r.y + y) * layer->pitch +
                            r.x * 4,
                        panel.data() + static_cast<std::size_t>(y) * r.w, static_cast<std::size_t>(r.w) * 4);
        benchmark::DoNotOptimize(layer->pixels);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(r.w) + " x " + std::to_string(r.h));
}
BENCHMARK(BM_PanelCopyFloor)->Unit(benchmark::kMillisecond);

// The pictures, once, when asked for.
[[maybe_unused]] const bool saved = [] {
    const char* dir = std::getenv("KORVI_DIALOG_PNG_DIR");
    if (!dir) return false;
    for (ModalLook look : {ModalLook::first, ModalLook::second}) {
        Scene scene(look);
        scene.host.resize(1000, 720);
        scene.dialogs._draw_modal();
        const std::string path =
            std::string(dir) + (look == ModalLook::first ? "/dialog_first.png" : "/dialog_second.png");
        IMG_SavePNG(scene.host.gui.get(), path.c_str());
    }
    return true;
}();

}  // namespace
}  // namespace korvi::ui
