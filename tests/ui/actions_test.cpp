/*
 * Tests handle_widget_action, which routes a widget's WidgetAction to the record of the dialog
 * open in Dialogs and answers whether it handled it. The fixture builds a fake host and a Dialogs
 * over its roles. open<R>() makes a record, wraps it in a modal with its kind's outside-dismiss
 * flag and opens it, so the pointer given to the dispatcher is the open dialog's own record. The
 * tables cover open_url filtering and fallback, close_modal on every kind, copy_command with and
 * without somewhere to store the result, and the false answer for actions that belong to no one.
 */
#include "ui/dialogs/actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "maintenance/site.h"
#include "support/fake_host.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/kit/copy_feedback.h"
#include "ui/kit/modal.h"

namespace korvi::ui {
namespace {

// A record of a kind with command boxes, and one without.
struct HintRecord : DialogRecord, HasCopyResult {
    // Inheriting HasCopyResult is what lets copy_command store its result on this record.
    explicit HintRecord(ModalKind k) : DialogRecord(k) {}
};
// Has no copy_result, so a copy on this record still reaches the clipboard but nothing is stored.
struct PlainRecord : DialogRecord {
    explicit PlainRecord(ModalKind k) : DialogRecord(k) {}
};

struct DispatcherFixture : ::testing::Test {
    testing::Fakes<testing::FakeGui, testing::FakeServices> host{800, 560};
    // Declared after host, so host is already built when its roles() reach Dialogs.
    Dialogs dialogs{host.roles()};

    template <class R>
    std::shared_ptr<R> open(ModalKind kind) {
        auto rec = std::make_shared<R>(kind);
        // Takes outside_dismiss from the kind's own info, so each test kind opens as it would in
        // use; the empty braces leave the other modal arguments empty.
        dialogs.open(_make_modal(rec, {}, {}, {}, modal_kind_info(kind).outside_dismiss));
        return rec;
    }
};

using Dispatcher = DispatcherFixture;

// Only http and https addresses, in any letter case, reach the browser unchanged. An empty string
// or no payload opens the product page. Other schemes, text with no scheme, an empty host, a space
// or newline, and a non-string payload open nothing.
TEST_F(Dispatcher, OpenUrlOpensOnlyWebPagesAndFallsBackToTheProductPage) {
    struct Row {
        ActionPayload payload;
        std::vector<std::string> opened;
    };
    const std::string product = product_page_url();
    const std::vector<Row> rows = {
        {std::string("https://example.org/korvi?x=1#top"), {"https://example.org/korvi?x=1#top"}},
        {std::string("http://example.org"), {"http://example.org"}},
        {std::string("HTTPS://Example.org/A"), {"HTTPS://Example.org/A"}},
        {std::string(""), {product}},
        {std::monostate{}, {product}},
        {std::string("file:///etc/passwd"), {}},
        {std::string("javascript:alert(1)"), {}},
        {std::string("ms-msdt:/id PCWDiagnostic"), {}},
        {std::string("-h"), {}},
        {std::string("example.org/page"), {}},
        {std::string("https://"), {}},
        {std::string("https:///path"), {}},
        {std::string("https://exa mple.org"), {}},
        {std::string("https://example.org/\nx"), {}},
        {std::int64_t{5}, {}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Cleared on each row so the comparison sees only this row's openings.
        host.desktop_seam.opened_urls.clear();
        auto rec = open<PlainRecord>(ModalKind::update_available);
        // The handler answers true even on rows that open nothing, because the action was still
        // handled.
        EXPECT_TRUE(handle_widget_action(dialogs, rec, WidgetAction(CommonAction::open_url, rows[i].payload)));
        EXPECT_EQ(host.desktop_seam.opened_urls, rows[i].opened);
        EXPECT_TRUE(dialogs.is_open()) << "following a link leaves the dialog open";
    }
}

TEST_F(Dispatcher, OpenUrlAnswersTrueWhenTheBrowserFails) {
    // Makes the fake browser report failure; the dispatcher still counts the action as handled.
    host.desktop_seam.answer = false;
    auto rec = open<PlainRecord>(ModalKind::about);
    EXPECT_TRUE(
        handle_widget_action(dialogs, rec, WidgetAction(CommonAction::open_url, std::string("https://example.org"))));
}

// Walks every kind in modal_kinds(), including kinds whose info keeps the dialog open on outside
// presses, and expects close_modal to close each one.
TEST_F(Dispatcher, CloseModalClosesEveryKindAlsoThoseKeepingOutsidePresses) {
    for (const ModalKindInfo& info : modal_kinds()) {
        SCOPED_TRACE(std::string(info.name));
        auto rec = open<PlainRecord>(info.kind);
        EXPECT_TRUE(handle_widget_action(dialogs, rec, WidgetAction(CommonAction::close_modal)));
        EXPECT_FALSE(dialogs.is_open());
    }
}

// The command always goes to the clipboard. The stored status is "copied" or "failed" depending on
// the clipboard's answer, and no payload copies an empty string.
TEST_F(Dispatcher, CopyCommandStoresTheResultOnRecordsWithCommandBoxes) {
    struct Row {
        ActionPayload payload;
        bool clipboard_ok;
        CopyResult expected;
    };
    const std::vector<Row> rows = {
        {std::string("sudo usermod -aG dialout $USER"), true, {"sudo usermod -aG dialout $USER", "copied"}},
        {std::string("sudo modprobe uinput"), false, {"sudo modprobe uinput", "failed"}},
        {std::monostate{}, true, {"", "copied"}},
        {std::monostate{}, false, {"", "failed"}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        host.clipboard_answer = rows[i].clipboard_ok;
        host.copied.clear();
        auto rec = open<HintRecord>(ModalKind::port_error);
        EXPECT_TRUE(handle_widget_action(dialogs, rec, WidgetAction(CommonAction::copy_command, rows[i].payload)));
        EXPECT_EQ(rec->copy_result, rows[i].expected);
        // Exactly one entry, because host.copied is cleared at the top of each row.
        EXPECT_EQ(host.copied, std::vector<std::string>{rows[i].expected.command});
        EXPECT_TRUE(dialogs.is_open());
    }
    // A kind without command boxes still copies; there is nowhere to store the result.
    auto plain = open<PlainRecord>(ModalKind::about);
    EXPECT_TRUE(handle_widget_action(dialogs, plain, WidgetAction(CommonAction::copy_command, std::string("ls"))));
    // Uses back() because the last loop row already left "" in host.copied.
    EXPECT_EQ(host.copied.back(), "ls");
}

// A missing action, a default WidgetAction, another dialog's action, or an out-of-range enum value
// such as 99 each answer false and leave the dialog open.
TEST_F(Dispatcher, NoneUnknownNamesAndOtherKindsNamesAnswerFalse) {
    struct Row {
        ModalKind kind;
        std::optional<WidgetAction> action;
    };
    const std::vector<Row> rows = {
        {ModalKind::port_error, std::nullopt},
        {ModalKind::update_available, std::nullopt},
        {ModalKind::port_error, WidgetAction(UpdateAction::ok)},
        {ModalKind::keybinds_unavailable, WidgetAction(SkinDirsAction::add)},
        {ModalKind::startup_help, WidgetAction(FirstRunAction::skip)},
        {ModalKind::about, WidgetAction()},
        {ModalKind::setting, WidgetAction(UpdateAction::ok)},
        {ModalKind::update_available, WidgetAction(static_cast<UpdateAction>(99))},
        {ModalKind::update_available, WidgetAction(FwUpdateAction::yes)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        auto rec = open<PlainRecord>(rows[i].kind);
        EXPECT_FALSE(handle_widget_action(dialogs, rec, rows[i].action));
        EXPECT_TRUE(dialogs.is_open());
    }
    // Without a record even close_modal is refused; across the whole test nothing was posted and
    // no address was opened.
    EXPECT_FALSE(handle_widget_action(dialogs, nullptr, WidgetAction(CommonAction::close_modal)));
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(host.desktop_seam.opened_urls.empty());
}

// After set_action_handler installs the dispatcher, Dialogs forwards widget presses through
// _handle_modal_widget_action to it.
TEST_F(Dispatcher, InstalledOnTheSlotItTakesWidgetPresses) {
    dialogs.set_action_handler(handle_widget_action);
    auto rec = open<PlainRecord>(ModalKind::port_error);
    EXPECT_TRUE(dialogs._handle_modal_widget_action(rec, WidgetAction(CommonAction::close_modal)));
    EXPECT_FALSE(dialogs.is_open());
}

// Keeps a web address as given and replaces empty or non-web text with product_page_url().
TEST(PageOrProduct, OnlyWebAddressesAreKept) {
    EXPECT_EQ(page_or_product("https://example.org/r"), "https://example.org/r");
    EXPECT_EQ(page_or_product(""), product_page_url());
    EXPECT_EQ(page_or_product("file:///tmp/x.html"), product_page_url());
    EXPECT_EQ(page_or_product("javascript:x"), product_page_url());
}

}  // namespace
}  // namespace korvi::ui
