#pragma once
// The system's part of paths.cpp (paths_posix.cpp, paths_win.cpp).
#include <optional>
#include <string>

namespace korvi::paths_sys {

// The program file whose folder is the executable directory, given the program
// path set at start (nothing until it is set).
std::string program_file(std::optional<std::string> program_path);

// What app_base_dir_from takes from the environment; both nothing on Windows,
// which keeps the data beside the program.
struct Environment {
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> home;
};
Environment environment();

}  // namespace korvi::paths_sys
