// The window as the X server shows it, through both ways SDL presents the
// window surface: the shared-memory path and the texture path (a streaming
// texture drawn by an OpenGL renderer). The same size changes, the ones Korvi
// makes and one from outside, must leave the same picture on both.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) after gtest's headers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/wait.h"
#include "window/render_fixture.h"

namespace korvi::testing {
namespace {

// What the window showed, as read back from the X server.
struct Picture {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
};

// The first row and the count of pixels where two pictures of one size differ.
struct Difference {
    long pixels = 0;
    int first_row = -1;
};

Difference compare(const Picture& a, const Picture& b) {
    Difference d;
    for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        if (a.rgb[i] == b.rgb[i]) continue;
        if (d.pixels++ == 0) d.first_row = static_cast<int>(i / static_cast<std::size_t>(a.w));
    }
    return d;
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The GL driver that SDL loads for the texture path keeps allocations that only
// its own data points to. Unloaded at each video shutdown, they would show as
// leaks from a module LSan can no longer name, nor a suppression match: the
// driver stays loaded instead.
void keep_gl_driver_loaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so") || name.find("libgallium") != std::string_view::npos)
                static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A background no shift can hide: its colour changes along every row and column.
void write_pattern_skin(const fs::path& dir, const std::string& type, int w, int h) {
    write_png(dir / "bg.png", w, h, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                    static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 200 : 40), 255};
    });
    write_skin_xml(dir, "<?xml version=\"1.0\"?>\n<skin name=\"" + dir.filename().string() + "\" type=\"" + type +
                            "\" author=\"Tests\">\n  <background name=\"Default\" image=\"bg.png\"/>\n</skin>\n");
}

class PresentationPaths : public RenderCore {
protected:
    void SetUp() override {
        RenderCore::SetUp();
        x_ = XOpenDisplay(nullptr);
        if (x_) XSetErrorHandler(ignore_x_errors);
    }
    void TearDown() override {
        RenderCore::TearDown();
        if (x_) XCloseDisplay(x_);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }

    // Starts the core on the X server with SDL_FRAMEBUFFER_ACCELERATION set to
    // `accel`, the window unframed on a 1280 x 800 screen.
    void start_on_x11(const char* accel) {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, accel, SDL_HINT_OVERRIDE);
        RenderSeams seams;
        seams.video_driver = "x11";
        auto ws = std::make_shared<FakeWindowSystem>();
        ws->usable = [] { return std::optional<SDL_Rect>(SDL_Rect{0, 0, 1280, 800}); };
        ws->framed = [] { return std::optional<Borders>(Borders{}); };
        seams.window_system = ws;
        start(catalog(), std::move(seams));
    }

    // The renderer SDL presents the window surface with; empty on the shared-memory path.
    std::string framebuffer_renderer() {
        SDL_Renderer* r = SDL_GetRenderer(screen().window());
        SDL_RendererInfo info{};
        if (!r || SDL_GetRendererInfo(r, &info) != 0 || !info.name) return "";
        return info.name;
    }

    Window x_window() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(screen().window(), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
        sdl_display_ = info.info.x11.display;
        return info.info.x11.window;
    }

    // Everything SDL asked of the server is done and its answers are queued.
    void sync_sdl() {
        if (sdl_display_) XSync(sdl_display_, False);
    }

    // Passes as the loop runs them, until SDL has heard of every size change
    // asked and the frame has settled (a pass that draws nothing).
    void settle() {
        for (int i = 0; i < 4; ++i) {
            sync_sdl();
            rt->pass();
        }
        sync_sdl();
    }

    Picture read_window(Window w) {
        Picture p;
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(x_, w, &attrs)) return p;
        XImage* img = XGetImage(x_, w, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                                AllPlanes, ZPixmap);
        if (!img) return p;
        p.w = img->width;
        p.h = img->height;
        p.rgb.reserve(static_cast<std::size_t>(p.w) * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) p.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF));
        XDestroyImage(img);
        return p;
    }

    // What the frame put on the window surface, in the same form.
    Picture read_drawn() {
        Picture p;
        SDL_Surface* s = screen().display();
        if (!s) return p;
        p.w = s->w;
        p.h = s->h;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const Rgba c = pixel_at(s, x, y);
                p.rgb.push_back(static_cast<std::uint32_t>((c.r << 16) | (c.g << 8) | c.b));
            }
        return p;
    }

    Display* x_ = nullptr;
    Display* sdl_display_ = nullptr;
};

struct Step {
    const char* what;
    std::function<void()> act;
};

// One start-up and what follows it.
struct Scenario {
    const char* start;  // what start-up does
    const char* skin;   // the skin chosen at start-up
    std::vector<Step> then;
};

TEST_F(PresentationPaths, EverySizeChangeShowsTheSamePictureOnBothPaths) {
    if (!x_) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
    // The pointer out of every window this test makes: no bar, no hover.
    XWarpPointer(x_, None, DefaultRootWindow(x_), 0, 0, 0, 0, 1279, 799);
    XSync(x_, False);

    write_pattern_skin(tmp / "skins" / "big", "gamecube", 360, 360);
    write_pattern_skin(tmp / "skins" / "small", "gamecube", 300, 200);
    write_pattern_skin(tmp / "skins" / "square", "gamecube", 360, 360);

    auto switch_to = [this](const char* rel_dir) {
        return [this, rel_dir] {
            for (const SkinPtr& s : presenter().catalog())
                if (s->rel_dir == rel_dir) presenter()._apply_skin(s, &s->backgrounds.front());
            RenderThreadTestApi(*rt).mark_frame_dirty();
        };
    };
    // The first-run size is 800 x 560; "big" is saved larger, "small" smaller.
    const std::vector<Scenario> scenarios = {
        {"start-up at the saved 1000 x 700",
         "big",
         {
             {"switch to a skin saved at 240 x 240", switch_to("small")},
             {"switch to a skin at its own 360 x 360", switch_to("square")},
             {"back to the skin saved at 1000 x 700", switch_to("big")},
             {"reset to the skin's own 360 x 360",
              [this] {
                  presenter()._reset_window_size();
                  RenderThreadTestApi(*rt).mark_frame_dirty();
              }},
             {"resized from outside to 520 x 410",
              [this] {
                  XResizeWindow(x_, x_window(), 520, 410);
                  XSync(x_, False);
                  ASSERT_TRUE(wait_until([&] {
                      sync_sdl();
                      rt->pass();
                      return screen().win_w() == 520 && screen().win_h() == 410;
                  })) << "SDL never heard of the outside resize";
              }},
         }},
        {"start-up at the saved 240 x 240", "small", {}},
        {"start-up at the skin's own 360 x 360", "square", {}},
    };

    struct Shot {
        std::string what;
        Picture shown;
        Picture drawn;
    };
    struct Run {
        std::string renderer;
        std::vector<Shot> shots;
    };
    auto run = [&](const char* accel) {
        Run r;
        for (const Scenario& scenario : scenarios) {
            SCOPED_TRACE(scenario.start);
            settings->set("last_controller_type", "gamecube");
            settings->set("skin_gamecube", scenario.skin);
            settings->set("skin_window_sizes", Json{{"big:Default", {1000, 700}}, {"small:Default", {240, 240}}});
            start_on_x11(accel);
            r.renderer = framebuffer_renderer();
            keep_gl_driver_loaded();
            const Window w = x_window();
            EXPECT_NE(w, 0u) << "the SDL window has no X11 window";
            std::vector<Step> steps = {{scenario.start, [] {}}};
            steps.insert(steps.end(), scenario.then.begin(), scenario.then.end());
            for (const Step& step : steps) {
                SCOPED_TRACE(step.what);
                step.act();
                settle();
                r.shots.push_back({step.what, read_window(w), read_drawn()});
            }
            rt.reset();  // the video subsystem goes with it; the next start picks its path anew
            sdl_display_ = nullptr;
        }
        return r;
    };

    const Run shm = run("0");
    ASSERT_EQ(shm.renderer, "") << "the shared-memory path presented through a renderer";
    // SDL's own choice of renderer, and the one the README names besides it.
    std::vector<std::string> missing;
    for (const char* accel : {"1", "opengles2"}) {
        SCOPED_TRACE(std::string("SDL_FRAMEBUFFER_ACCELERATION=") + accel);
        const Run tex = run(accel);
        if (tex.renderer.empty()) {
            missing.push_back(accel);
            continue;
        }
        RecordProperty(std::string("renderer_for_") + accel, tex.renderer);
        ASSERT_EQ(shm.shots.size(), tex.shots.size());
        for (std::size_t i = 0; i < shm.shots.size(); ++i) {
            SCOPED_TRACE(shm.shots[i].what);
            const Picture& want = shm.shots[i].shown;
            const Picture& got = tex.shots[i].shown;
            // The reference itself: the shared-memory path shows what was drawn.
            ASSERT_GT(want.w, 0) << "the window could not be read";
            ASSERT_EQ(std::pair(want.w, want.h), std::pair(shm.shots[i].drawn.w, shm.shots[i].drawn.h));
            EXPECT_EQ(compare(want, shm.shots[i].drawn).pixels, 0);
            if (got.w != want.w || got.h != want.h) {
                ADD_FAILURE() << "the texture path shows " << got.w << " x " << got.h << ", not " << want.w << " x "
                              << want.h;
                continue;
            }
            const Difference d = compare(got, want);
            EXPECT_EQ(d.pixels, 0) << "the texture path (" << tex.renderer << ") shows " << d.pixels
                                   << " pixels otherwise, from row " << d.first_row << " of " << want.w << " x "
                                   << want.h;
        }
    }
    if (missing.size() == 2)
        GTEST_SKIP() << "SDL has no texture path on this X server: no OpenGL through GLX or EGL (the server "
                        "without GLX, or no software OpenGL, which scripts/deps installs as libgl1-mesa-dri), so "
                        "it fell back to the shared-memory path";
}

}  // namespace
}  // namespace korvi::testing
