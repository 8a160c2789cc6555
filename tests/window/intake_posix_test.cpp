/*
 * Builds the Linux port-permission hint for a port path containing shell characters, for /dev/null
 * and for a path that does not exist. For each, it checks that no command line of the hint
 * contains the path or names root, and that the hint is never empty.
 */
#include <string>

#include "render_fixture.h"
#include "ui/dialogs/hint_dialogs.h"

namespace korvi::testing {
namespace {

using Intake = RenderCore;

TEST_F(Intake, LinuxPortHintNeverPastesThePortIntoACommand) {
    start({});
    const std::string hostile = (tmp / "ttyUSB0; rm -rf ~").string();
    write_text_file(hostile, "");
    for (const std::string& port : {hostile, std::string("/dev/null"), std::string("/no/such/port")}) {
        SCOPED_TRACE(port);
        for (const HintLine& line : dialog_host()._port_permission_hint(port)) {
            if (line.kind != HintLine::Kind::cmd) continue;
            EXPECT_EQ(line.text.find(port), std::string::npos);
            EXPECT_EQ(line.text.find(" root"), std::string::npos);  // gid 0 is never offered
        }
        EXPECT_FALSE(dialog_host()._port_permission_hint(port).empty());
    }
}

}  // namespace
}  // namespace korvi::testing
