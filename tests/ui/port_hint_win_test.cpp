// The port-error advice on Windows, from a refusal of the system's own: the
// COM backend's error text carries Windows' words, and those pick the hint.
#include <gtest/gtest.h>

#include <string>

#include "device/serial_port.h"
#include "ui/dialogs/hint_dialogs.h"

namespace korvi::ui {
namespace {

TEST(WindowsPortHint, AccessIsDeniedAdvisesAdministrator) {
    // A folder opened as a port: Windows refuses it with "Access is denied."
    // (Wine's own wording: "Access denied.").
    auto opened = open_serial_port("C:\\windows", 115200);
    ASSERT_FALSE(opened);
    const std::string& error = opened.error().text;
    EXPECT_NE(error.find("(error 5)"), std::string::npos) << error;
    EXPECT_TRUE(is_port_permission_error(error)) << error;
    EXPECT_TRUE(is_port_permission_error("could not open port COM3: Access is denied. (error 5)"));
    EXPECT_EQ(_port_permission_hint("C:\\windows"),
              (HintLines{{HintLine::Kind::text, "Try running Korvi as Administrator."}}));
}

}  // namespace
}  // namespace korvi::ui
