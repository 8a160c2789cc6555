// The korvi program run as a child: what its command line prints, its exit
// codes, and that a run that ends early leaves no settings file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/subprocess.h"
#include "support/test_paths.h"

namespace korvi::testing {
namespace {

TEST(ProgramCommandLine, ExitCodesAndTexts) {
    struct Case {
        std::vector<std::string> args;
        bool with_display;  // false: DISPLAY and WAYLAND_DISPLAY unset
        int code;
        std::string in_out;
        std::string in_err;
    };
    const std::vector<Case> cases{
        {{"--help"}, true, 0, "Korvi V2.1.1", ""},
        {{"-h"}, true, 0, "Enable debug output", ""},
        {{"-d", "--help"}, true, 0, "--debug", ""},
        {{"--bogus"}, true, 2, "", "unrecognized arguments: --bogus"},
        {{"extra", "-d"}, true, 2, "", "usage: Korvi V2.1.1"},
        // No display: Tk cannot start, and nothing else does.
        {{}, false, 1, "", "korvi: the native dialogs cannot start"},
        {{"-d"}, false, 1, "", "display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir config;
        std::vector<std::string> argv{KORVI_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> unset;
        if (!c.with_display) unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        const RunResult r = run_program(argv, environment_with({{"XDG_CONFIG_HOME", config.path().string()}}, unset));
        ASSERT_TRUE(r.code.has_value());
        EXPECT_EQ(*r.code, c.code) << r.err;
        if (!c.in_out.empty()) {
            EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
        }
        if (!c.in_err.empty()) {
            EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
        }
        if (c.code == 2) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_FALSE(std::filesystem::exists(config / "korvi" / "settings.json"));
    }
}

}  // namespace
}  // namespace korvi::testing
