#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>

#include "render_fixture.h"
#include "skins/text.h"
#include "util/path_text.h"
#include "util/status_colors.h"
#include "util/stderr_silencer.h"
#include "window/frame_pacer.h"

namespace korvi::testing {
namespace {

using Startup = RenderCore;

TEST_F(Startup, EmptyCatalogGivesDefaultWindowAndBareCaption) {
    start({});
    EXPECT_TRUE(rt->ready());
    EXPECT_FALSE(rt->quit_requested());
    EXPECT_EQ(presenter().skin(), nullptr);
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(800, 560));
    EXPECT_EQ(caption(), "Korvi V2.1.1");
    EXPECT_EQ(util::stderr_silencer_count(), 0);
    EXPECT_FALSE(util::stderr_silenced());
    rt->pass();  // a pass with nothing to show draws the plain fill
    EXPECT_EQ(pixel_at(screen().display(), 10, 10), (Rgba{20, 20, 20, 255}));
}

TEST_F(Startup, EmptyVersionKeepsTheTrailingBlank) {
    rt = std::make_unique<RenderThread>(shared, *settings, ui_q, SkinCatalog{}, "", nullptr, clock);
    ASSERT_TRUE(rt->startup());
    EXPECT_EQ(caption(), "Korvi ");
}

// Which type the window starts with, from the saved settings.
struct InitialCase {
    const char* last_type;
    std::vector<std::pair<const char*, const char*>> saved_skins;
    const char* shown_type;
};

TEST_F(Startup, InitialSkinChoice) {
    add_skin("gc", "gamecube", "Cube");
    add_skin("nes", "nes", "Eight");
    add_skin("n64", "n64", "Sixty");
    const InitialCase cases[] = {
        {"", {{"skin_gamecube", "gc"}, {"skin_nes", "nes"}}, "gamecube"},
        {"", {{"skin_nes", "nes"}}, "nes"},
        {"n64", {{"skin_nes", "nes"}}, "n64"},
        {"", {}, "gamecube"},  // nothing saved: the catalog's first skin (types sort gamecube, n64, nes)
    };
    for (const InitialCase& c : cases) {
        SCOPED_TRACE(std::string(c.last_type) + "/" + c.shown_type);
        for (const char* k : {"skin_gamecube", "skin_nes", "skin_n64"}) settings->set(k, "");
        settings->set("last_controller_type", c.last_type);
        for (const auto& [k, v] : c.saved_skins) settings->set(k, v);
        start(catalog());
        ASSERT_NE(presenter().skin(), nullptr);
        EXPECT_EQ(presenter().skin()->type, c.shown_type);
        EXPECT_EQ(presenter().last_ctrl_type(), c.shown_type);
        EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(200, 100));  // the background's own size
        rt->shutdown();
        rt.reset();
    }
}

TEST_F(Startup, QuitBeforeReadyStillCompletesStartupAndMakesNoPass) {
    RenderSeams seams;
    int sleeps = 0;
    seams.sleep = [&](std::int64_t) { ++sleeps; };
    rt = std::make_unique<RenderThread>(shared, *settings, ui_q, SkinCatalog{}, "V", nullptr, clock, seams);
    rt->set_quit();
    rt->run();
    EXPECT_TRUE(rt->ready());
    EXPECT_TRUE(rt->finished());
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(screen().window(), nullptr);  // the window system is closed again
}

TEST_F(Startup, FailedStartupSetsReadyAndQuitInsteadOfHanging) {
    struct Case {
        const char* name;
        RenderSeams seams;
    };
    Case no_font{"no font", {}};
    no_font.seams.font_path = (tmp / "missing.ttf").string();
    no_font.seams.font_lookup = [] { return std::optional<std::string>(); };
    Case no_video{"no video driver", {}};
    no_video.seams.video_driver = "no-such-driver";
    for (Case* cp : {&no_font, &no_video}) {
        Case& c = *cp;
        SCOPED_TRACE(c.name);
        // skins::default_font_path() is the font beside the test program and would open:
        // the font case points it away for the duration.
        const std::string build_font = skins::default_font_path();
        if (c.seams.font_path) skins::set_default_font_path((tmp / "also-missing.ttf").string());
        RenderThread t(shared, *settings, ui_q, {}, "V", nullptr, clock, c.seams);
        t.start();
        EXPECT_TRUE(t.wait_ready(10));
        EXPECT_TRUE(t.join(10));
        EXPECT_TRUE(t.quit_requested());
        EXPECT_TRUE(t.finished());
        EXPECT_EQ(util::stderr_silencer_count(), 0);  // standard error is back, failure or not
        skins::set_default_font_path(build_font);
    }
}

TEST_F(Startup, FontFallsBackToTheBuildCopyThenToFontconfig) {
    RenderSeams seams;
    seams.font_path = (tmp / "missing.ttf").string();
    start({}, seams);
    EXPECT_EQ(RenderThreadTestApi(*rt).font_path(), skins::default_font_path());
    rt->shutdown();

    const std::string build_font = skins::default_font_path();
    skins::set_default_font_path((tmp / "also-missing.ttf").string());
    start({}, seams);  // the real fontconfig "sans" look-up
    EXPECT_FALSE(RenderThreadTestApi(*rt).font_path().empty());
    EXPECT_NE(rt->fonts()._mb_font, nullptr);
    skins::set_default_font_path(build_font);
}

TEST_F(Startup, MissingIconDoesNotStopStartup) {
    RenderSeams seams;
    seams.icon_path = (tmp / "no-icon.png").string();
    start({}, seams);
    EXPECT_TRUE(rt->ready());
}

// Pixels of the window's bottom strip, where the toast sits, in exactly `color`.
int pixels_of_color_at_bottom(SDL_Surface* display, Rgb color, int strip_h) {
    int n = 0;
    for (int y = std::max(0, display->h - strip_h); y < display->h; ++y)
        for (int x = 0; x < display->w; ++x)
            if (pixel_at(display, x, y) == Rgba{color.r, color.g, color.b, 255}) ++n;
    return n;
}

// A settings file that cannot be read: start-up says so once, in a toast over
// whatever dialog it opens, and the file stays where the store kept it.
TEST_F(Startup, UnreadableSettingsAreToldOnceOverTheFirstDialog) {
    const std::string told =
        "Settings could not be read; they were kept as settings.json.bad and the defaults are in use.";
    struct Case {
        const char* name;
        std::string file;
        bool skins_folder;  // keeps the wizard away: the quick start guide opens instead
        std::optional<ui::ModalKind> dialog;
        bool toast;
    };
    const Case cases[] = {
        {"doubled comma, wizard", R"({"port": "",, "show_counters": 1})", false, ui::ModalKind::first_run_skins, true},
        {"doubled comma, quick start", R"({"port": "",, "show_counters": 1})", true, ui::ModalKind::startup_help,
         true},
        {"readable file", R"({"port": ""})", false, ui::ModalKind::first_run_skins, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text_file(dir / "settings.json", c.file);
        settings = std::make_unique<Settings>((dir / "settings.json").string());
        if (c.skins_folder) std::filesystem::create_directories(dir / "skins");
        RenderSeams seams;
        seams.app_base_dir = dir.path().string();
        start({}, seams);
        EXPECT_EQ(open_kind(), c.dialog);
        EXPECT_EQ(std::filesystem::exists(dir / "settings.json.bad"), c.toast);
        if (c.toast) {
            EXPECT_EQ(read_text_file(dir / "settings.json.bad"), c.file);
        }
        EXPECT_EQ(displays().toast_visible(), c.toast);
        EXPECT_EQ(displays().toast()._status_msg, c.toast ? told : "");
        const render::Toast posted = displays().toast();

        // Drawn over the dialog's dimming, in its own colour.
        RenderThreadTestApi(*rt).draw_frame();
        const int strip = 60;
        EXPECT_EQ(pixels_of_color_at_bottom(screen().display(), WARN_COLOR, strip) > 0, c.toast);
        // The dialog closing does not post it again.
        dialog_host().slot().close();
        RenderThreadTestApi(*rt).draw_frame();
        EXPECT_EQ(displays().toast(), posted);
        EXPECT_EQ(pixels_of_color_at_bottom(screen().display(), WARN_COLOR, strip) > 0, c.toast);
        // Long enough to read the whole sentence: 8 s on the clock, then gone.
        clock.advance_ns(7'900'000'000);
        EXPECT_EQ(displays().toast_visible(), c.toast);
        clock.advance_ns(200'000'000);
        EXPECT_FALSE(displays().toast_visible());
        clock.advance_ns(60'000'000'000);
        rt->pass();
        EXPECT_FALSE(displays().toast_visible());
        EXPECT_EQ(pixels_of_color_at_bottom(screen().display(), WARN_COLOR, strip), 0);
        rt->shutdown();
        rt.reset();
        settings.reset();
    }
}

// Changes that cannot reach the file live on in memory only: the user is told,
// over the dialog, where the file should have gone and why, once per failure.
TEST_F(Startup, AFailedSettingsSaveIsToldWithItsFileAndReason) {
    TempDir dir;
    auto disk_full = std::make_shared<std::atomic<bool>>(false);
    settings = std::make_unique<Settings>((dir / "settings.json").string(),
                                          [disk_full](const std::filesystem::path& p, std::string_view text) {
                                              if (disk_full->load())
                                                  return util::FileResult{false, "No space left on device"};
                                              return util::write_file_atomic(p, text);
                                          });
    RenderSeams seams;
    seams.app_base_dir = dir.path().string();
    start({}, seams);
    ASSERT_EQ(open_kind(), ui::ModalKind::first_run_skins);
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_FALSE(displays().toast_visible()) << "every write so far went through";

    disk_full->store(true);
    settings->set("port", "COM9");
    EXPECT_FALSE(settings->flush());
    RenderThreadTestApi(*rt).draw_frame();
    const std::string file = util::u8_text(std::filesystem::absolute(dir / "settings.json"));
    EXPECT_EQ(displays().toast()._status_msg, "Settings could not be saved to " + file + ": No space left on device");
    EXPECT_TRUE(displays().toast_over_dialogs());
    EXPECT_GT(pixels_of_color_at_bottom(screen().display(), FAIL_COLOR, 60), 0);

    clock.advance_ns(60'000'000'000);
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_FALSE(displays().toast_visible()) << "not posted again without a new failure";
}

// Any other toast keeps its place under an open dialog, dimmed with what it covers.
TEST_F(Startup, AnOrdinaryToastStaysUnderTheDialog) {
    start({});
    dialog_host()._open_first_run_skins_modal();
    displays()._set_toast("Skin background color updated.", WARN_COLOR, 4.0);
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(pixels_of_color_at_bottom(screen().display(), WARN_COLOR, 60), 0);
    dialog_host().slot().close();
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_GT(pixels_of_color_at_bottom(screen().display(), WARN_COLOR, 60), 0);
}

TEST(FramePacer, SixtyPassesASecondExactlyWithoutBurstAfterAStall) {
    util::ManualClock clock(0);
    std::vector<std::int64_t> slept;
    window::FramePacer pacer(clock, [&](std::int64_t ns) {
        slept.push_back(ns);
        clock.advance_ns(ns);
    });
    pacer.start();
    for (int i = 0; i < 60; ++i) {
        clock.advance_ns(1'000'000);  // a 1 ms pass
        pacer.wait();
    }
    EXPECT_EQ(clock.now_ns(), 1'000'000'000);  // exactly one second for sixty passes
    EXPECT_EQ(slept.size(), 60u);

    // A 200 ms stall: the next passes keep the normal spacing from then on.
    clock.advance_ns(200'000'000);
    slept.clear();
    pacer.wait();  // late: no sleep, the schedule restarts
    EXPECT_TRUE(slept.empty());
    const std::int64_t restart = clock.now_ns();
    for (int i = 0; i < 3; ++i) {
        clock.advance_ns(1'000'000);
        pacer.wait();
    }
    EXPECT_EQ(slept.size(), 3u);
    EXPECT_EQ(clock.now_ns() - restart, 3 * 1'000'000'000LL / 60);
}

// The real clock, counted: the loop reads it in every pass and every pacing
// step, whether or not the pacer then sleeps, so reads after start-up show a
// running loop on any machine.
class CountingClock final : public util::Clock {
public:
    std::int64_t now_ns() const override {
        if (reads_.fetch_add(1, std::memory_order_acq_rel) + 1 >= target_.load(std::memory_order_acquire))
            reached_.set();
        return util::steady_clock().now_ns();
    }
    // Waits until the clock has been read `more` times after this call.
    bool wait_reads(long more, double timeout_seconds) const {
        reached_.clear();
        target_.store(reads_.load(std::memory_order_acquire) + more, std::memory_order_release);
        return reached_.wait_seconds(timeout_seconds);
    }

private:
    mutable std::atomic<long> reads_{0};
    mutable std::atomic<long> target_{std::numeric_limits<long>::max()};
    mutable util::Event reached_;
};

// The clock outlives the core: the fixture's tear-down ends the thread first.
class RunningLoop : public RenderCore {
protected:
    CountingClock counting;
};

TEST_F(RunningLoop, QuitsFromAnotherThread) {
    add_skin("n64", "n64", "Sixty");
    build(catalog(), {}, counting);
    rt->start();
    ASSERT_TRUE(rt->wait_ready(10));
    ASSERT_TRUE(counting.wait_reads(3, 10));  // the pacer's start and the first pass have read it
    static_cast<RenderLink&>(*rt).set_quit();
    EXPECT_TRUE(rt->join(10));
    EXPECT_TRUE(rt->finished());
}

}  // namespace
}  // namespace korvi::testing
