/*
 * Checks the name tables of the two UI enums: each kind maps to its wire name, an out-of-range
 * value maps to "?", the tables hold 26 event kinds and 6 main-thread operations with no name
 * repeated, and operator<< prints the name.
 */
#include "logic/ui_event.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace korvi {
namespace {

TEST(UiEventKinds, NamesAreTheWireNamesAndDistinct) {
    EXPECT_EQ(kind_name(UiEventKind::cmd), "cmd");
    EXPECT_EQ(kind_name(UiEventKind::skin_dir_dialog_result), "skin_dir_dialog_result");
    EXPECT_EQ(kind_name(UiEventKind::menu_combo_save), "menu_combo_save");
    EXPECT_EQ(kind_name(UiEventKind::raise_dialog), "raise_dialog");
    EXPECT_EQ(kind_name(UiMainOpKind::pick_fw), "pick_fw");
    EXPECT_EQ(kind_name(UiMainOpKind::show_about), "show_about");
    EXPECT_EQ(kind_name(static_cast<UiEventKind>(255)), "?");
    EXPECT_EQ(UI_EVENT_KIND_NAMES.size(), 26u);
    EXPECT_EQ(UI_MAIN_OP_KIND_NAMES.size(), 6u);
    // A set drops repeats, so equal sizes show every name is distinct.
    const std::set<std::string_view> events(UI_EVENT_KIND_NAMES.begin(), UI_EVENT_KIND_NAMES.end());
    EXPECT_EQ(events.size(), UI_EVENT_KIND_NAMES.size());
    const std::set<std::string_view> ops(UI_MAIN_OP_KIND_NAMES.begin(), UI_MAIN_OP_KIND_NAMES.end());
    EXPECT_EQ(ops.size(), UI_MAIN_OP_KIND_NAMES.size());
}

TEST(UiEventKinds, StreamOutputUsesTheName) {
    std::ostringstream out;
    out << UiEventKind::open_port << ' ' << UiMainOpKind::edit_skin_dir;
    EXPECT_EQ(out.str(), "open_port edit_skin_dir");
}

}  // namespace
}  // namespace korvi
