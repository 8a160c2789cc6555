#include "maintenance/skins_archive_sys.h"
#include "util/wide_text.h"

namespace korvi::archive_sys {

// Nothing to switch: the names are taken in UTF-16 (system_entry_name).
struct Utf8MemberNames::Held {};

Utf8MemberNames::Utf8MemberNames() = default;
Utf8MemberNames::~Utf8MemberNames() = default;

std::optional<std::string> system_entry_name(archive_entry* e) {
    // libarchive keeps names as UTF-16 here; its UTF-8 form goes through the
    // ANSI code page and loses every letter that page lacks.
    if (const wchar_t* w = archive_entry_pathname_w(e); w && *w) {
        if (std::string out = util::narrow(w); !out.empty()) return out;
    }
    return std::nullopt;
}

}  // namespace korvi::archive_sys
