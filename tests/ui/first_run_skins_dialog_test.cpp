/*
 * Tests the first-run skins wizard: which buttons each download-job state draws, how its actions
 * react to that state, how the error line is cut, how far the progress bar fills, when the wizard
 * is needed, and a render of two screens. Each test opens the wizard with
 * _open_first_run_skins_modal on a Dialogs built over fake roles. It then either calls
 * first_run_skins_action directly, or draws a frame with _draw_modal and reads the panel's widgets
 * or the GUI surface. The record's job field holds a SkinsDownloadJob, which the tests create and
 * move through its states themselves with begin_phase, finish, fail and set_progress.
 */
#include "ui/dialogs/first_run_skins_dialog.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/fake_host.h"
#include "ui/dialogs/skin_dirs_dialog.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/panel.h"

namespace korvi::ui {
namespace {

using State = SkinsDownloadState;

// SDL is set up before every test, and the fakes supply an 800 x 560 GUI surface plus the gui,
// services, skins and help roles that Dialogs is built from.
struct Wizard : ::testing::Test {
    void SetUp() override { testing::init_sdl_for_tests(); }
    testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeSkins, testing::FakeHelp> host{800, 560};
    Dialogs dialogs{host.roles()};

    // The actions of the widgets drawn in the last frame, in order.
    std::vector<ActionId> button_actions(FirstRunSkinsRecord& m) {
        std::vector<ActionId> out;
        // Widgets with no action, such as labels, are skipped, so the result lists only clickable
        // actions in drawing order.
        for (const auto& w : m._ui_panel->widgets())
            if (auto a = w->get_action()) out.push_back(a->id);
        return out;
    }
    // Writes the GUI surface only when KORVI_PNG_DIR is set, so ordinary runs leave no files; the
    // save result is not checked.
    void save(const char* name) {
        if (const char* dir = std::getenv("KORVI_PNG_DIR")) IMG_SavePNG(host.gui.get(), (std::string(dir) + "/" + name).c_str());
    }
};

// A missing job and a finished job draw the same three choices, and the 560 x 400 design size
// holds on every screen.
TEST_F(Wizard, ScreensFollowTheJobState) {
    auto m = _open_first_run_skins_modal(dialogs);
    struct Row {
        std::optional<State> state;
        std::vector<ActionId> actions;
    };
    const std::vector<Row> rows = {
        {std::nullopt, {FirstRunAction::browse, FirstRunAction::download, FirstRunAction::skip}},
        {State::downloading, {FirstRunAction::cancel}},
        {State::extracting, {FirstRunAction::cancel}},
        {State::error, {FirstRunAction::retry, FirstRunAction::browse, FirstRunAction::skip}},
        {State::done, {FirstRunAction::browse, FirstRunAction::download, FirstRunAction::skip}},
    };
    for (const auto& row : rows) {
        // The job is dropped first so that a row with no state really has no job, instead of the
        // job left by the previous row.
        m->job.reset();
        if (row.state) {
            m->job = std::make_shared<SkinsDownloadJob>();
            // Done is reached through extracting and then finish, error through fail alone, and
            // the other states through a single begin_phase.
            if (*row.state == State::done) {
                m->job->begin_phase(State::extracting);
                m->job->finish();
            } else if (*row.state == State::error) {
                m->job->fail("boom");
            } else {
                m->job->begin_phase(*row.state);
            }
        }
        dialogs._draw_modal();
        EXPECT_EQ(button_actions(*m), row.actions);
        ASSERT_TRUE(m->_design_size);
        EXPECT_EQ(m->_design_size->w, 560);
        EXPECT_EQ(m->_design_size->h, 400);
    }
}

TEST_F(Wizard, ActionsAndTheirGuards) {
    auto m = _open_first_run_skins_modal(dialogs);
    // Cancel and retry mean nothing before a download.
    EXPECT_FALSE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::cancel)));
    EXPECT_FALSE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::retry)));
    // An action that belongs to another dialog kind is refused as well.
    EXPECT_FALSE(first_run_skins_action(dialogs, m, WidgetAction(SkinDirsAction::add)));

    ASSERT_TRUE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::download)));
    const SkinsJobPtr first = m->job;
    ASSERT_TRUE(first);
    // The test moves the job to downloading itself, so that the running-job guards below apply.
    first->begin_phase(State::downloading);
    // One download at a time.
    EXPECT_FALSE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::download)));
    EXPECT_FALSE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::retry)));
    // Only the accepted download reached the host; the refused download and retry added no start.
    EXPECT_EQ(host.download_starts, 1u);

    ASSERT_TRUE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::cancel)));
    EXPECT_TRUE(first->cancelled());
    EXPECT_EQ(first->view().state, State::none);
    EXPECT_FALSE(first->begin_phase(State::extracting));  // the cancelled worker writes nothing

    ASSERT_TRUE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::download)));
    const SkinsJobPtr second = m->job;
    EXPECT_NE(second, first);
    // Each new job reports a larger generation than the one it replaces.
    EXPECT_GT(second->generation(), first->generation());
    second->fail("no route");
    ASSERT_TRUE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::retry)));
    // Three starts in all: the first download, the second download, and the retry after the second
    // one failed.
    EXPECT_EQ(host.download_starts, 3u);

    // Browse posts one skin_dirs_add event to the host instead of opening a dialog itself.
    ASSERT_TRUE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::browse)));
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].kind, UiEventKind::skin_dirs_add);
}

// The fixture lives across both rounds, so the guide count is compared with its value from before
// each round.
TEST_F(Wizard, SkipClosesAndOpensTheGuideOnlyWhenWanted) {
    for (const bool help : {true, false}) {
        host.settings().set("show_startup_help", help);
        const int before = host.startup_help_opened;
        auto m = _open_first_run_skins_modal(dialogs);
        ASSERT_TRUE(first_run_skins_action(dialogs, m, WidgetAction(FirstRunAction::skip)));
        EXPECT_FALSE(dialogs.is_open());
        EXPECT_EQ(host.startup_help_opened - before, help ? 1 : 0);
    }
}

// The limit is 80 code points: 81 becomes 77 plus an ellipsis. The é string has 162 bytes but is
// cut at 77 characters, which shows that the length is counted in code points and not bytes.
TEST_F(Wizard, ErrorLineIsCutByCodePoints) {
    EXPECT_EQ(first_run_error_line(std::string(80, 'e')), std::string(80, 'e'));
    EXPECT_EQ(first_run_error_line(std::string(81, 'e')), std::string(77, 'e') + "\u2026");
    std::string wide;
    for (int i = 0; i < 81; ++i) wide += "\u00e9";
    std::string cut;
    for (int i = 0; i < 77; ++i) cut += "\u00e9";
    EXPECT_EQ(first_run_error_line(wide), cut + "\u2026");
    EXPECT_EQ(first_run_error_line(""), "");
}

TEST_F(Wizard, ProgressBarFill) {
    auto m = _open_first_run_skins_modal(dialogs);
    m->job = std::make_shared<SkinsDownloadJob>();
    m->job->begin_phase(State::downloading);
    struct Row {
        double p;
        int fill;  // pixels of the fill colour along the bar's middle row
    };
    // The bar sits at x 32..528 of the design panel (496 wide); the panel is unscaled here.
    const std::vector<Row> rows = {{0.0, 0}, {0.001, 8}, {0.5, 248}, {1.0, 496}, {1.5, 496}};
    for (const auto& row : rows) {
        m->job->set_progress(row.p);
        dialogs._draw_modal();
        const Rect r = *m->rect;
        // The bar's middle row is found from the panel top by adding the title bar and the fixed
        // offsets of the layout above it.
        const int bar_y = r.y + _TITLE_H + 24 + 19 + 18 + 9;  // heading of the 16 px font, then the middle
        int fill = 0;
        for (int x = r.x + 32; x < r.x + 32 + 496; ++x) {
            const Rgba c = testing::pixel_at(host.gui.get(), x, bar_y);
            // A fill pixel is one with blue above 150 and red below 120.
            if (c.b > 150 && c.r < 120) ++fill;
        }
        // Rows that expect no fill must be exact; the others allow 40 pixels either way. For
        // example, 0.5 expects half of 496, which is 248.
        EXPECT_NEAR(fill, row.fill, row.fill == 0 ? 0 : 40) << row.p;  // the percentage text covers some
    }
    save("first_run_progress.png");
}

// A skins_dirs list holding only blank entries still counts as having no source. One non-blank
// entry is enough, and with an empty list a skins folder under the app base directory is enough.
TEST_F(Wizard, NeedsTheWizardOnlyWithoutAnySkinSource) {
    EXPECT_TRUE(needs_first_run_skins_wizard(host.app_base_dir(), host.settings()));
    host.settings().set("skins_dirs", Json::array({"   "}));
    EXPECT_TRUE(needs_first_run_skins_wizard(host.app_base_dir(), host.settings()));
    host.settings().set("skins_dirs", Json::array({"/somewhere"}));
    EXPECT_FALSE(needs_first_run_skins_wizard(host.app_base_dir(), host.settings()));
    host.settings().set("skins_dirs", Json::array());
    std::filesystem::create_directory(std::filesystem::path(host.app_base_dir()) / "skins");
    EXPECT_FALSE(needs_first_run_skins_wizard(host.app_base_dir(), host.settings()));
}

TEST_F(Wizard, DrawsEveryScreen) {
    auto m = _open_first_run_skins_modal(dialogs);
    dialogs._draw_modal();
    save("first_run_choice.png");
    m->job = std::make_shared<SkinsDownloadJob>();
    m->job->fail("Could not resolve host: www.bramblecroft.example");
    // The surface is cleared so the saved error screen has nothing left over from the choice
    // screen.
    SDL_FillRect(host.gui.get(), nullptr, 0);
    dialogs._draw_modal();
    save("first_run_error.png");
    EXPECT_TRUE(m->rect.has_value());
}

}  // namespace
}  // namespace korvi::ui
