/*
 * Turns the argument list into a CliOutcome without side effects. Flags set options. A help
 * request puts the help text in out with exit code 0. Unknown arguments put the usage line and an
 * error in err with code 2. run is true only when neither of those happened.
 */
#include "shell/cli.h"

#include "app/constants.h"

namespace korvi {
namespace {

std::string prog() { return "Korvi " + std::string(VERSION); }
std::string usage() { return "usage: " + prog() + " [-h] [-d]\n"; }

std::string help() {
    return usage() +
           "\n"
           "options:\n"
           "  -h, --help   show this help message and exit\n"
           "  -d, --debug  Enable debug output\n";
}

// Exit code 2, with the usage line repeated before the message.
CliOutcome error(const std::string& message) {
    CliOutcome out;
    out.exit_code = 2;
    out.err = usage() + prog() + ": error: " + message + "\n";
    return out;
}

}  // namespace

CliOutcome parse_command_line(const std::vector<std::string>& args) {
    CliOutcome out;
    bool want_help = false;
    std::vector<std::string> unknown;
    for (const std::string& a : args) {
        if (a == "-d" || a == "--debug") {
            out.options.debug = true;
        } else if (a == "-h" || a == "--help") {
            want_help = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find_first_not_of("dh", 1) == std::string::npos) {
            // Short flags run together: -dh.
            if (a.find('d') != std::string::npos) out.options.debug = true;
            if (a.find('h') != std::string::npos) want_help = true;
        } else {
            // Anything else, such as "-", "--" or "-dx", is collected whole; "-dx" fails the
            // letters check, so it sets no flag.
            unknown.push_back(a);
        }
    }
    if (want_help) {
        // Help wins: it ends the program before unknown arguments are reported.
        CliOutcome h;
        h.out = help();
        return h;
    }
    if (!unknown.empty()) {
        std::string list;
        // Joined with single spaces in the order given, e.g. "-x foo".
        for (const std::string& u : unknown) list += (list.empty() ? "" : " ") + u;
        return error("unrecognized arguments: " + list);
    }
    out.run = true;
    return out;
}

}  // namespace korvi
