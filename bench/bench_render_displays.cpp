// The window's per-frame drawing of device screens, and shortening long texts.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "render/oled_mirror.h"
#include "render/terminal.h"
#include "render/text.h"

namespace korvi::render {
namespace {

// The font path is built from the compile-time macro KORVI_RESOURCES_DIR, and every benchmark
// below opens this same file.
const std::string kFont = std::string(KORVI_RESOURCES_DIR) + "/font.ttf";

void init_sdl() {
    // The static initialiser runs once per process, even though each benchmark calls init_sdl; the
    // dummy video hint must be set before SDL_Init so no display is needed.
    static bool done = [] {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_Init(SDL_INIT_VIDEO);
        TTF_Init();
        return true;
    }();
    (void)done;
}

// A full screen of coloured text, every cell written.
void fill_screen(PyteTerminal& term) {
    static const char* colours[] = {"31", "32", "33", "34", "35", "36", "37", "91", "92", "97"};
    std::string text;
    for (int row = 0; row < 24; ++row) {
        // The cursor-position escape is 1-based, so row 0 becomes "\x1b[1;1H" and each row starts
        // at its first column.
        text += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int col = 0; col < 80; ++col) {
            text += "\x1b[";
            text += colours[(row + col) % 10];
            // Every 7th column gets a blue background and every 11th is bold, so column 0 gets
            // both, e.g. "\x1b[31;44;1m" at row 0.
            if (col % 7 == 0) text += ";44";
            if (col % 11 == 0) text += ";1";
            text += "m";
            // The character cycles through 90 printable codes from '!': cell 0 gives '!' and cell
            // 89 gives 'z'.
            text += static_cast<char>('!' + (row * 80 + col) % 90);
            text += "\x1b[0m";
        }
    }
    term.feed(text);
}

void BM_TerminalViewFullScreen(benchmark::State& state) {
    init_sdl();
    PyteTerminal term;
    fill_screen(term);
    TerminalView view(kFont);
    SurfacePtr win(SDL_CreateRGBSurfaceWithFormat(0, 1280, 560, 32, SDL_PIXELFORMAT_RGB888));
    // This untimed first draw keeps the glyph cache's setup cost out of the measured loop.
    view._draw_ascii_terminal(win.get(), term, 16);  // glyphs cached from here on
    for (auto _ : state) {
        view._draw_ascii_terminal(win.get(), term, 16);
        benchmark::DoNotOptimize(win->pixels);
    }
}
BENCHMARK(BM_TerminalViewFullScreen)->Unit(benchmark::kMillisecond);

void BM_OledMirrorNewPicture1080p(benchmark::State& state) {
    init_sdl();
    std::vector<std::uint8_t> a(1024), b(1024);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The byte i*37 wraps modulo 256, and b is its bitwise complement, so every byte differs
        // between consecutive pictures.
        a[i] = static_cast<std::uint8_t>(i * 37);
        b[i] = static_cast<std::uint8_t>(~a[i]);
    }
    OledMirror mirror;
    SurfacePtr win(SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888));
    bool flip = false;
    for (auto _ : state) {
        // Every frame a new picture: the page buffer is rebuilt and redrawn.
        Picture pic = std::make_shared<const std::vector<std::uint8_t>>(flip ? a : b);
        flip = !flip;
        // The 1024-byte buffers match 128 × 64 / 8.
        mirror.update(pic, {128, 64});
        mirror.draw(win.get(), 1920, 1080);
        benchmark::DoNotOptimize(win->pixels);
    }
}
BENCHMARK(BM_OledMirrorNewPicture1080p)->Unit(benchmark::kMicrosecond);

void BM_Ellipsize100kCharacters(benchmark::State& state) {
    init_sdl();
    static FontPtr font = open_font(kFont, 13);
    std::string text;
    // Every 9th character is the two-byte UTF-8 é, otherwise every 5th is a space, else 'n'. At
    // i=45 both rules match and é wins, so the string is longer in bytes than in characters.
    for (int i = 0; i < 100000; ++i) text += (i % 9 == 0) ? "\xC3\xA9" : (i % 5 == 0 ? " " : "n");
    for (auto _ : state) benchmark::DoNotOptimize(_ellipsize(font.get(), text, 600));
}
BENCHMARK(BM_Ellipsize100kCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvi::render
