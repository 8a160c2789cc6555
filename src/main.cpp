// Korvi: the command line, then everything else in run_app.
#include <cstdio>
#include <string>
#include <vector>

#include "app/paths.h"
#include "shell/app.h"
#include "shell/cli.h"
#include "shell/window_system_threads.h"

int main(int argc, char** argv) {
    korvi::init_window_system_threads();
    // Skips argv[0] when present; with argc 0 the range is empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const korvi::CliOutcome cli = korvi::parse_command_line(args);
    if (!cli.run) {
        std::fputs(cli.out.c_str(), stdout);
        std::fputs(cli.err.c_str(), stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        // A command line that does not run the app prints its texts and exits before the program
        // path is set.
        return cli.exit_code;
    }
    // Falls back to "korvi" when the system passes no argv[0].
    const std::string argv0 = argc > 0 ? argv[0] : "korvi";
    korvi::set_program_path(argv0);
    return korvi::run_app(cli.options, korvi::program_factories(argv0));
}
