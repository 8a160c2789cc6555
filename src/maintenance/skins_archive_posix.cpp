#include <clocale>
#include <locale.h>

#include "maintenance/skins_archive_sys.h"

namespace korvi::archive_sys {

// libarchive turns member names into the thread's character set, and under a C
// or POSIX locale it cannot do that for a name outside ASCII: it warns and gives
// no name. The extraction runs with a UTF-8 character set on its own thread, so
// names come out as UTF-8 whatever the program's locale is.
struct Utf8MemberNames::Held {
    locale_t utf8 = static_cast<locale_t>(0);
    locale_t before = static_cast<locale_t>(0);
};

Utf8MemberNames::Utf8MemberNames() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        if (utf8 == static_cast<locale_t>(0)) continue;
        _held = std::make_unique<Held>();
        _held->utf8 = utf8;
        _held->before = ::uselocale(utf8);
        return;
    }
}

Utf8MemberNames::~Utf8MemberNames() {
    if (!_held) return;
    ::uselocale(_held->before);
    ::freelocale(_held->utf8);
}

std::optional<std::string> system_entry_name(archive_entry*) { return std::nullopt; }

}  // namespace korvi::archive_sys
