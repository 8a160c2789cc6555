/*
 * Reads a file only when it is a regular file of exactly the asked size, filling SizedFile with
 * its bytes, the size found instead, or why it could not be opened. The size is checked before any
 * read and checked again on what the capped read returns.
 */
#include "maintenance/sized_file.h"

#include <filesystem>
#include <system_error>

#include "util/fs.h"
#include "util/path_text.h"

namespace korvi {

SizedFile read_file_of_size(const std::string& path, std::uintmax_t size) {
    namespace fs = std::filesystem;
    SizedFile out;
    auto cannot_open = [&](std::string why) {
        out.open_error = std::move(why);
        return out;
    };
    std::error_code ec;
    const fs::path file = util::u8_path(path);
    const fs::file_status st = fs::status(file, ec);
    if (ec) return cannot_open(ec.message());
    // A folder gets the system's own "is a directory" message instead of the generic one below.
    if (fs::is_directory(st)) return cannot_open(std::make_error_code(std::errc::is_a_directory).message());
    if (!fs::is_regular_file(st)) return cannot_open("not a regular file");
    const std::uintmax_t found = fs::file_size(file, ec);
    if (ec) return cannot_open(ec.message());
    if (found != size) {
        out.wrong_size = found;
        return out;
    }
    std::string error;
    auto data = util::read_file_capped(file, size, &error);
    if (!data) return cannot_open(error);
    // The read stops at size, so a file that shrank after file_size comes back short and is
    // reported by its new length.
    if (data->size() != size) {  // changed under our feet
        out.wrong_size = data->size();
        return out;
    }
    out.data = std::move(data);
    return out;
}

}  // namespace korvi
