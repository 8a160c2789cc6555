/*
 * Checks parse_command_line against a table of argument lists. Each case fixes whether the program
 * should go on to run, the exit code, and, for runs, the debug flag. Help and error texts are
 * checked on out and err without launching the program.
 */
#include <gtest/gtest.h>

#include "shell/cli.h"

namespace korvi::testing {
namespace {

TEST(CommandLine, OptionsHelpAndErrors) {
    struct Case {
        std::vector<std::string> args;
        bool run;
        int code;
        bool debug;
    };
    const std::vector<Case> cases{
        {{}, true, 0, false},
        {{"-d"}, true, 0, true},
        {{"--debug"}, true, 0, true},
        {{"-h"}, false, 0, false},
        {{"--help"}, false, 0, false},
        {{"-d", "-h"}, false, 0, false},
        {{"-dh"}, false, 0, false},
        {{"--bogus"}, false, 2, false},
        {{"extra"}, false, 2, false},
        {{"-d", "-x"}, false, 2, false},
        {{"--debug=1"}, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliOutcome out = parse_command_line(c.args);
        EXPECT_EQ(out.run, c.run);
        EXPECT_EQ(out.exit_code, c.code);
        // Options are only compared when the parse says to run, since help and error outcomes
        // leave them unspecified here.
        if (c.run) {
            EXPECT_EQ(out.options.debug, c.debug);
        }
        // A help request, even with -d or as the combined flag -dh, stops with code 0. Its text
        // goes to out and must start with the usage line; rfind at position 0 is a prefix test.
        if (!c.run && c.code == 0) {
            EXPECT_EQ(out.out.rfind("usage: Korvi V2.1.1 [-h] [-d]\n", 0), 0u) << out.out;
            EXPECT_NE(out.out.find("-d, --debug  Enable debug output"), std::string::npos);
            EXPECT_TRUE(out.err.empty());
        }
        // Code 2 marks a refused argument list with empty out. The error names the last argument,
        // which in each such case is the refused one, for example '-x' after a valid '-d'.
        if (c.code == 2) {
            EXPECT_TRUE(out.out.empty());
            EXPECT_EQ(out.err.rfind("usage: Korvi V2.1.1", 0), 0u);
            EXPECT_NE(out.err.find("error: unrecognized arguments: " + c.args.back()), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korvi::testing
