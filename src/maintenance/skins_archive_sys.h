#pragma once
// The system's part of skins_archive.cpp (skins_archive_posix.cpp,
// skins_archive_win.cpp): how member names reach us as UTF-8.
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>

namespace korvi::archive_sys {

// While one lives, libarchive gives this thread the member names in UTF-8,
// whatever the program's locale is.
class Utf8MemberNames {
public:
    Utf8MemberNames();
    ~Utf8MemberNames();
    Utf8MemberNames(const Utf8MemberNames&) = delete;
    Utf8MemberNames& operator=(const Utf8MemberNames&) = delete;

private:
    struct Held;
    std::unique_ptr<Held> _held;
};

// The member's name in the system's own form, as UTF-8; nothing where the
// UTF-8 form libarchive gives is the one to take.
std::optional<std::string> system_entry_name(archive_entry* e);

}  // namespace korvi::archive_sys
