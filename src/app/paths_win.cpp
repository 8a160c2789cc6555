#include <windows.h>

#include <filesystem>

#include "app/paths_sys.h"
#include "util/path_text.h"

namespace korvi::paths_sys {

std::string program_file(std::optional<std::string>) {
    // The system knows the program's own name, whole and in UTF-16; argv[0]
    // is ANSI, and a bare or relative one says nothing reliable either.
    std::wstring buf(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n < buf.size() ? n : 0);
    return util::u8_text(std::filesystem::path(std::move(buf)));
}

Environment environment() { return {}; }

}  // namespace korvi::paths_sys
