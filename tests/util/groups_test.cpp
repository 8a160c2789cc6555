#include <gtest/gtest.h>

#include <string>

#include "util/groups.h"

namespace korvi::util {
namespace {

// Only such a name is pasted into the usermod command the hints show.
TEST(PlainGroupName, Table) {
    struct Row {
        std::string name;
        bool plain;
    };
    const Row rows[] = {
        {"dialout", true},
        {"_input.x-2", true},
        {std::string(64, 'u'), true},
        {std::string(65, 'u'), false},
        {"", false},
        {"2fast", false},
        {"-rf", false},
        {"uucp; rm -rf ~", false},
        {"a b", false},
        {"gr\xC3\xBCppe", false},
        {"$USER", false},
    };
    for (const Row& r : rows) EXPECT_EQ(plain_group_name(r.name), r.plain) << r.name;
}

}  // namespace
}  // namespace korvi::util
