/*
 * Runs spawn_reaped on real programs: true for any program found on PATH whatever its exit status,
 * false for a missing name, empty argv or empty string.
 */
#include <gtest/gtest.h>

#include "ui/kit/desktop.h"

namespace korvi::ui {
namespace {

TEST(SpawnReaped, StartsProgramsFromPathAndReportsMissingOnes) {
    EXPECT_TRUE(spawn_reaped({"true"}));
    EXPECT_TRUE(spawn_reaped({"sh", "-c", "exit 3"}));
    EXPECT_FALSE(spawn_reaped({"korvi-no-such-program-here"}));
    EXPECT_FALSE(spawn_reaped({}));
    EXPECT_FALSE(spawn_reaped({""}));
}

}  // namespace
}  // namespace korvi::ui
