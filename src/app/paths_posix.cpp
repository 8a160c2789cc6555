#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/paths_sys.h"
#include "util/path_text.h"

namespace korvi::paths_sys {
namespace {

std::string running_executable() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : util::u8_text(p);
}

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> home_dir() {
    if (auto h = env_value("HOME"); h && !h->empty()) return h;
    // No HOME (a service environment): the password database knows the home.
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* res = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir && *res->pw_dir)
        return std::string(res->pw_dir);
    return std::nullopt;
}

// Installed, /usr/bin/korvi is a link into the program's own folder, where the
// resources lie: a program path that names a link stands for its target.
std::string followed_link(const std::string& program) {
    std::error_code ec;
    const std::filesystem::path path = util::u8_path(program);
    if (!std::filesystem::is_symlink(path, ec)) return program;
    const auto target = std::filesystem::canonical(path, ec);
    return ec ? program : util::u8_text(target);
}

}  // namespace

std::string program_file(std::optional<std::string> program) {
    // A bare name was found through PATH; the working directory has nothing to
    // do with where it lives, so ask the system instead.
    const bool bare = program && program->find('/') == std::string::npos;
    if (!program || program->empty() || bare) program = running_executable();
    return followed_link(*program);
}

Environment environment() { return {env_value("XDG_CONFIG_HOME"), home_dir()}; }

}  // namespace korvi::paths_sys
