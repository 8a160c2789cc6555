/*
 * Checks the app-update offer dialog. The opener turns an UpdateInfo into an UpdateAvailableRecord
 * on a modal that replaces any open one. A table drives each widget action through
 * handle_widget_action and checks the saved settings, the tick box and the parked pending update
 * afterwards. Other tests cover closing without an answer, exact matching of a skipped version,
 * and clamped wheel scrolling of the changelog. The fake host supplies the settings store, the
 * current version and the pending-update slot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "ui/dialogs/actions.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

namespace korvi::ui {
namespace {

// Only the version varies between offers, so the changelog comparison in the opener test holds
// whatever version was passed.
UpdateInfo offer(std::string version = "V2.2.0") {
    UpdateInfo info;
    info.version = std::move(version);
    info.url = "https://example.org/korvi/releases";
    info.download_url = "https://example.org/korvi.zip";
    info.changelog = {{"V2.2.0", {"Faster", "Smaller"}}};
    return info;
}

// The host is declared before dialogs, so it is built first and its roles exist when dialogs is
// constructed from them.
struct UpdateFixture : ::testing::Test {
    testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeUpdates> host{800, 560};
    Dialogs dialogs{host.roles()};

    // Returns the record of whichever modal is now open, cast to the update record.
    std::shared_ptr<UpdateAvailableRecord> open(const UpdateInfo& info) {
        open_update_available(dialogs, info);
        return dialogs.modal()->record_as<UpdateAvailableRecord>();
    }
};

using UpdateOffer = UpdateFixture;

// The first record's scroll is set to 4, so reading 0 on the second shows the second open built a
// fresh record instead of reusing the first. With the disable setting already true, the box starts
// ticked. The modal refuses to close on an outside click.
TEST_F(UpdateOffer, OpenerBuildsTheRecordAndReplacesAnOpenDialog) {
    host.settings().set("disable_update_check", true);
    auto first = open(offer("V2.1.9"));
    first->cl_scroll = 4;
    auto rec = open(offer());
    ASSERT_TRUE(rec);
    EXPECT_NE(rec, first);
    EXPECT_EQ(rec->type, ModalKind::update_available);
    EXPECT_EQ(rec->version, "V2.2.0");
    EXPECT_EQ(rec->current_version, "V2.1.1");
    EXPECT_EQ(rec->url, "https://example.org/korvi/releases");
    EXPECT_EQ(rec->download_url, "https://example.org/korvi.zip");
    EXPECT_EQ(rec->changelog, offer().changelog);
    EXPECT_TRUE(rec->disable_checked);
    EXPECT_EQ(rec->cl_scroll, 0);
    EXPECT_FALSE(rec->cl_rect);
    const auto modal = std::dynamic_pointer_cast<LegacyModal>(dialogs.modal());
    ASSERT_TRUE(modal);
    EXPECT_FALSE(modal->outside_dismiss());
}

TEST_F(UpdateOffer, ActionTable) {
    struct Row {
        ActionId name;
        bool ticked;                 // the box before the press
        bool setting_before;         // disable_update_check before
        std::string version;         // the offered version
        bool answer;
        bool closed;
        bool disable_after;
        std::string skip_after;
        bool ticked_after;
    };
    // Toggle flips the box and leaves the dialog open. Ok and skip close it, and write
    // disable_update_check only when the box is ticked. Skip also stores the offered version, and
    // an empty version stores nothing. A firmware action gets false back and changes nothing,
    // including the tick box.
    const std::vector<Row> rows = {
        {UpdateAction::toggle_disable, false, false, "V2.2.0", true, false, false, "", true},
        {UpdateAction::toggle_disable, true, false, "V2.2.0", true, false, false, "", false},
        {UpdateAction::ok, false, false, "V2.2.0", true, true, false, "", false},
        {UpdateAction::ok, true, false, "V2.2.0", true, true, true, "", true},
        // Unticking a box that started ticked never switches the check back on.
        {UpdateAction::ok, false, true, "V2.2.0", true, true, true, "", false},
        {UpdateAction::skip, false, false, "V2.2.0", true, true, false, "V2.2.0", false},
        {UpdateAction::skip, true, false, "V2.2.0", true, true, true, "V2.2.0", true},
        {UpdateAction::skip, true, false, "", true, true, true, "", true},
        {UpdateAction::skip, false, false, "", true, true, false, "", false},
        {FwUpdateAction::skip, true, false, "V2.2.0", false, false, false, "", true},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::to_string(i));
        // Each row gets its own host and dialogs, so settings written by one row never reach the
        // next.
        testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeUpdates> h{800, 560};
        Dialogs d{h.roles()};
        h.settings().set("disable_update_check", row.setting_before);
        // A pending offer is parked before the dialog opens. It must be gone exactly in the rows
        // that close the dialog.
        h.pending_update = offer("V2.3.0");  // parked meanwhile
        open_update_available(d, offer(row.version));
        auto rec = d.modal()->record_as<UpdateAvailableRecord>();
        rec->disable_checked = row.ticked;
        EXPECT_EQ(handle_widget_action(d, rec, WidgetAction(row.name)), row.answer);
        EXPECT_EQ(!d.is_open(), row.closed);
        EXPECT_EQ(h.settings().get_bool("disable_update_check"), row.disable_after);
        EXPECT_EQ(h.settings().get_string("skip_app_update_version"), row.skip_after);
        EXPECT_EQ(rec->disable_checked, row.ticked_after);
        // Answering the offer withdraws anything parked, so it does not open next.
        EXPECT_EQ(!h.pending_update.has_value(), row.closed);
        // No row posts anything through the host.
        EXPECT_TRUE(h.posted.empty());
    }
}

// The toggle changes only the record. The settings are written on ok or skip alone, so after an
// Escape-style close they keep their defaults, false and "".
TEST_F(UpdateOffer, ClosingWithoutAnAnswerStoresNothing) {
    auto rec = open(offer());
    ASSERT_TRUE(handle_widget_action(dialogs, rec, WidgetAction(UpdateAction::toggle_disable)));
    dialogs.close();  // what Escape does
    EXPECT_FALSE(host.settings().get_bool("disable_update_check"));
    EXPECT_EQ(host.settings().get_string("skip_app_update_version"), "");
}

TEST(SkippedAppUpdate, OnlyAnExactNonEmptyVersionIsSkipped) {
    struct Row {
        std::string skipped;
        std::string offered;
        bool result;
    };
    // The comparison is exact: case and a trailing space both break the match. An empty skipped
    // version never matches, not even an empty offer.
    const std::vector<Row> rows = {
        {"", "", false},  {"V2.2.0", "V2.2.0", true}, {"V2.2.0", "V2.2.1", false},
        {"v2.2.0", "V2.2.0", false}, {"V2.2.0 ", "V2.2.0", false}, {"", "V2.2.0", false},
    };
    testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeUpdates> host;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.skipped + "|" + row.offered);
        host.settings().set("skip_app_update_version", row.skipped);
        EXPECT_EQ(_is_skipped_app_update(host.settings(), offer(row.offered)), row.result);
    }
}

TEST(ChangelogWheel, ScrollsOnlyOverTheBoxWithinItsRows) {
    struct Row {
        std::optional<Rect> box;
        long long count, vis, scroll;
        int y, mx;
        bool used;
        long long after;
    };
    const Rect box{100, 100, 200, 60};
    // The box spans x 100 to 299, so mx 300 is outside it. A negative y moves toward later rows
    // and a positive y toward earlier ones. The offset is clamped to [0, count - vis], which is
    // [0, 7] here, so 5 with y 2 gives 3, and 40 with y 0 gives 7. When count is below vis, the
    // offset stays at 0.
    const std::vector<Row> rows = {
        {std::nullopt, 10, 3, 0, -1, 150, false, 0},
        {box, 10, 3, 0, -1, 50, false, 0},     // beside the box
        {box, 10, 3, 0, -1, 300, false, 0},    // the right edge is outside
        {box, 10, 3, 0, -1, 150, true, 1},     // toward the user: later rows
        {box, 10, 3, 0, 2, 150, true, 0},      // first row is a hard limit
        {box, 10, 3, 7, -3, 150, true, 7},     // so is the last full page
        {box, 10, 3, 6, -3, 150, true, 7},
        {box, 10, 3, 5, 2, 150, true, 3},
        {box, 2, 3, 0, -5, 150, true, 0},      // fits: stays at 0
        {box, 10, 3, 40, 0, 150, true, 7},     // an offset past the end is pulled back
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        long long scroll = r.scroll;
        SDL_MouseWheelEvent e{};
        e.y = r.y;
        EXPECT_EQ(_modal_scroll_changelog(scroll, r.box, r.count, r.vis, e, r.mx, 120), r.used);
        EXPECT_EQ(scroll, r.after);
    }
}

}  // namespace
}  // namespace korvi::ui
