/*
 * Checks that the rows of the controller type table agree with each other and with the lookup
 * functions. This covers the aliases, the short skin names, the skin key, the resting report
 * bytes, the combo editor columns, and the order of the combo tabs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/ctrl_types.h"

namespace korvi {
namespace {

TEST(CtrlTypeTable, RowsAreConsistent) {
    std::set<std::string_view> names;
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) {
        // A row's first alias must be the type itself, and its skin key must be "skin_" followed
        // by the type.
        EXPECT_EQ(row.aliases.front(), row.type);
        EXPECT_EQ(row.skin_key, "skin_" + std::string(row.type));
        // Looking up each type must return that very row, not a copy or another row.
        EXPECT_EQ(find_ctrl_type(row.type), &row);
        // Aliases and short skin names share one space of lowercase letters and digits, so no
        // token may name two types. Empty tokens are skipped.
        auto check_token = [&](std::string_view token) {
            if (token.empty()) return;
            for (char c : token) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << token;
            EXPECT_TRUE(names.insert(token).second) << token << " names two types";
        };
        for (std::string_view alias : row.aliases) check_token(alias);
        check_token(row.skin_short_name);
    }
    // "gc" is only a short skin name, so the plain type lookup does not find it.
    EXPECT_EQ(find_ctrl_type("gc"), nullptr);
}

TEST(CtrlTypeTable, ShortNamesOnlyWhenAskedFor) {
    struct Case {
        const char* token;
        const char* with_short;
        const char* without;
    };
    // Short names such as "gc" resolve only when asked for. Aliases such as "wii" resolve either
    // way. Empty and unknown tokens resolve to nothing.
    const Case cases[] = {
        {"gc", "gamecube", nullptr},       {"gamecube", "gamecube", "gamecube"},
        {"wii", "classiccontroller", "classiccontroller"}, {"wiicontroller", "classiccontroller", "classiccontroller"},
        {"", nullptr, nullptr},            {"xbox", nullptr, nullptr},
    };
    auto type_of = [](const CtrlTypeRow* row) { return row ? std::string(row->type) : std::string("(none)"); };
    for (const Case& c : cases) {
        EXPECT_EQ(type_of(ctrl_type_by_alias(c.token, true)), c.with_short ? c.with_short : "(none)") << c.token;
        EXPECT_EQ(type_of(ctrl_type_by_alias(c.token, false)), c.without ? c.without : "(none)") << c.token;
    }
}

TEST(CtrlTypeTable, RestingDataAndComboColumnsAreConsistent) {
    std::set<int> tabs;
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) {
        // Bytes of the neutral report past binary_bytes must all be zero.
        ASSERT_LE(row.binary_bytes, static_cast<int>(row.neutral_report.size())) << row.type;
        for (std::size_t i = static_cast<std::size_t>(row.binary_bytes); i < row.neutral_report.size(); ++i)
            EXPECT_EQ(row.neutral_report[i], 0) << row.type << " byte " << i << " lies past its data";
        EXPECT_FALSE(row.skin_tab_label.empty()) << row.type;
        // A combo tag, tab, label and button list come together, or not at all.
        const bool has_combo = !row.combo_tag.empty();
        EXPECT_EQ(has_combo, row.combo_tab >= 0) << row.type;
        EXPECT_EQ(has_combo, !row.combo_label.empty()) << row.type;
        EXPECT_EQ(has_combo, !row.combo_buttons.empty()) << row.type;
        if (has_combo) {
            EXPECT_TRUE(tabs.insert(row.combo_tab).second) << row.type << " shares a combo tab";
        }
    }
    // The combo tabs are numbered 0..n-1 in the order the editor shows them.
    ASSERT_EQ(tabs.size(), COMBO_TAB_COUNT);
    // With unique tabs, a count of n and a largest tab of n-1, the tabs are exactly 0..n-1.
    EXPECT_EQ(*tabs.rbegin(), static_cast<int>(COMBO_TAB_COUNT) - 1);
    std::vector<std::string_view> order;
    for (const CtrlTypeRow* row : combo_tab_rows()) order.push_back(row->combo_tag);
    // combo_tab_rows must give the rows in this tag order.
    EXPECT_EQ(order, (std::vector<std::string_view>{"GC", "N64", "WCC"}));
    EXPECT_EQ(find_ctrl_type("classiccontroller")->skin_tab_label, "Wii Classic");
    EXPECT_EQ(find_ctrl_type("gamecube")->skin_tab_label, "GameCube");
}

}  // namespace
}  // namespace korvi
