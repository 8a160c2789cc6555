/*
 * Checks how COM port names are filtered, deduplicated and sorted, and how a name becomes its
 * device path.
 */
#include "device/com_ports.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

TEST(ComPorts, OnlyComNamesOnceInNumberOrder) {
    // Lower case, COM0, a bare COM and trailing text are excluded, duplicates collapse, and
    // sorting is numeric, so COM9 precedes COM10.
    EXPECT_EQ(com_port_names({"COM10", "COM3", "\\Device\\Serial0", "com3", "COM", "COM0", "COM2x", "LPT1", "COM9"}),
              (std::vector<std::string>{"COM3", "COM9", "COM10"}));
    EXPECT_TRUE(com_port_names({}).empty());
}

TEST(ComPorts, OpenedThroughTheDevicePath) {
    EXPECT_EQ(com_port_path("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(com_port_path("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(com_port_path("\\\\.\\COM12"), "\\\\.\\COM12");
}

}  // namespace
}  // namespace korvi
