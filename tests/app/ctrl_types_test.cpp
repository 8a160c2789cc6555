#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ctrl_types.h"

namespace korvi {
namespace {

TEST(CtrlTypeTable, RowsAreConsistent) {
    std::set<std::string_view> names;
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) {
        EXPECT_EQ(row.aliases.front(), row.type);
        EXPECT_EQ(row.skin_key, "skin_" + std::string(row.type));
        EXPECT_EQ(find_ctrl_type(row.type), &row);
        auto check_token = [&](std::string_view token) {
            if (token.empty()) return;
            for (char c : token) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << token;
            EXPECT_TRUE(names.insert(token).second) << token << " names two types";
        };
        for (std::string_view alias : row.aliases) check_token(alias);
        check_token(row.skin_short_name);
    }
    EXPECT_EQ(find_ctrl_type("gc"), nullptr);
}

TEST(CtrlTypeTable, ShortNamesOnlyWhenAskedFor) {
    struct Case {
        const char* token;
        const char* with_short;
        const char* without;
    };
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

}  // namespace
}  // namespace korvi
