#pragma once
// Where Korvi reads its resources and writes its data. The resource directory
// is the executable's directory everywhere; the application directory is that
// same directory on Windows and $XDG_CONFIG_HOME/korvi (or ~/.config/korvi) on
// Linux, because a Linux install lives where the user cannot write.
#include <optional>
#include <string>
#include <string_view>

namespace korvi {

// Path rules to apply. The text helpers take it as a parameter so the Windows
// rules are testable anywhere.
enum class PathFlavor { posix, windows };

constexpr PathFlavor native_path_flavor() {
#ifdef _WIN32
    return PathFlavor::windows;
#else
    return PathFlavor::posix;
#endif
}

// Lexical normalisation of a path text by the flavour's rules (the file system
// is not consulted). Windows: both slashes separate, a drive or UNC prefix stays,
// "." and empty components go, ".." eats the component before it, "." when
// nothing is left. POSIX: only "/" separates; exactly two leading slashes stay.
std::string lexical_normpath(std::string_view path, PathFlavor flavor);

bool is_absolute_path(std::string_view path, PathFlavor flavor);

// A skin directory's path key, which tells when two entries name one
// directory: lexically normalised; on Windows also with backslashes and folded
// case (there Skins and skins are one directory, on Linux they are two).
std::string skin_dir_path_key(const std::string& path, PathFlavor flavor = native_path_flavor());

// The program path the process was started with (argv[0]). Until it is set,
// the running executable's own path is used. Windows always uses the latter:
// its argv[0] is in the ANSI code page.
void set_program_path(std::string argv0);

// Directory of the executable, absolute and normalised, computed on each call.
std::string executable_dir();

// The executable directory joined with a relative resource path ("images/icon.png").
std::string resource_path(std::string_view rel);

// The directory for settings.json, config.txt, skins and downloads. Not created here.
std::string app_base_dir();

// The pure parts of the above, for tests.
std::string executable_dir_from(std::string_view program_path, std::string_view cwd, PathFlavor flavor);
std::string join_path(std::string_view dir, std::string_view rel, PathFlavor flavor);
// xdg_config_home/home: the environment's values (nothing when unset).
std::string app_base_dir_from(PathFlavor flavor, std::string_view exe_dir, std::optional<std::string> xdg_config_home,
                              std::optional<std::string> home);

}  // namespace korvi
