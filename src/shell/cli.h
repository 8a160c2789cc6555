#pragma once
// The command line: -d/--debug and the standard help option. Parsing has no
// side effects, so a bad argument ends the program before anything starts.
#include <string>
#include <vector>

namespace korvi {

struct AppOptions {
    bool debug = false;
};

struct CliOutcome {
    bool run = false;  // false: print out/err and end with exit_code
    int exit_code = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
    AppOptions options;
};

// args: the arguments after the program name.
CliOutcome parse_command_line(const std::vector<std::string>& args);

}  // namespace korvi
