/*
 * Saves a firmware release fetched over HTTP(S) into a directory, and deletes it again later.
 * firmware_file_name reduces the URL to its last segment and falls back to a fixed name when
 * unsafe_name rejects it. _download_firmware fetches the body under firmware_http_options, creates
 * the directory, writes the file under that name and returns its path as text. Each failure there
 * posts one red failure status and yields an empty string.
 */
#include "maintenance/fw_download.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "util/fs.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace korvi {

namespace {

inline constexpr std::string_view FALLBACK_NAME = "firmware.bin";
inline constexpr std::size_t MAX_NAME_BYTES = 200;  // leaves room for the temporary file's suffix
inline constexpr std::size_t FW_RELEASE_FILE_SIZE = 125008;

// Case-insensitive, and trailing spaces before the first dot are ignored: "com3.txt" gives the
// stem "COM3" and matches, and "nul .bin" trims to "NUL" and matches, while "COM0" and "COM10" do
// not.
bool reserved_device_name(std::string_view name) {
    // Windows opens these devices whatever the extension: "nul.bin" is NUL.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

bool unsafe_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > MAX_NAME_BYTES) return true;
    if (!util::utf8_valid(name)) return true;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
        // The colon catches drive forms such as "C:x". Slashes cannot remain after the cuts in
        // firmware_file_name, but they are refused here as well.
        if (std::string_view(":<>\"|*?/\\").find(ch) != std::string_view::npos) return true;
    }
    return reserved_device_name(name);
}

}  // namespace

std::string firmware_file_name(std::string_view url) {
    std::string_view s = url.substr(0, url.find('?'));
    while (s.ends_with('/')) s.remove_suffix(1);
    if (const auto slash = s.rfind('/'); slash != std::string_view::npos) s.remove_prefix(slash + 1);
    if (const auto bs = s.rfind('\\'); bs != std::string_view::npos) s.remove_prefix(bs + 1);
    if (unsafe_name(s)) return std::string(FALLBACK_NAME);
    std::string name(s);
    const std::size_t first_real = name.find_first_not_of('.');
    // ".bin" is added when no dot follows the leading dots: "fw" becomes "fw.bin" and ".config"
    // becomes ".config.bin", while "fw.v2" stays as it is.
    if (first_real == std::string::npos || name.find('.', first_real) == std::string::npos) name += ".bin";
    return name;
}

HttpOptions firmware_http_options(HttpOptions base) {
    base.connect_timeout_s = FW_DOWNLOAD_TIMEOUT;
    base.stall_timeout_s = FW_DOWNLOAD_TIMEOUT;
    base.total_timeout_s = FW_DOWNLOAD_TOTAL_TIMEOUT;
    base.max_body = FW_RELEASE_FILE_SIZE;
    return base;
}

std::string _download_firmware(std::string_view url, const std::filesystem::path& download_dir,
                               const HttpOptions& http, StatusSink& status) {
    auto fail = [&](const std::string& why) {
        status._set_status("Firmware download failed: " + why, {220, 80, 80}, 6.0);
        return std::string();
    };
    try {
        status._set_status("Downloading firmware…", {180, 220, 255}, 60.0);
        const HttpResult r = http_get(url, firmware_http_options(http));
        if (!r.ok) return fail(r.error);
        const std::string name = firmware_file_name(url);
        std::error_code ec;
        std::filesystem::create_directories(download_dir, ec);
        if (ec) return fail(ec.message());
        const std::filesystem::path target = download_dir / util::u8_path(name);
        const util::FileResult w = util::write_file_atomic(target, r.body);
        if (!w.ok) return fail(w.error);
        return util::u8_text(target);
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown error");
    }
}

void remove_downloaded_firmware(const std::filesystem::path& path) {
    std::error_code ec;
    // A removal that fails, or that finds no file, returns early, so the directory is only touched
    // after the file itself has been deleted.
    if (!std::filesystem::remove(path, ec) || ec) return;
    std::filesystem::remove(path.parent_path(), ec);  // only succeeds when empty
}

}  // namespace korvi
