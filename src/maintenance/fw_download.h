#pragma once
// Downloading an offered firmware release file into the "firmware" directory
// of the application directory, under a name that cannot leave it.
#include <filesystem>
#include <string>
#include <string_view>

#include "logic/status_sink.h"
#include "maintenance/http_client.h"

namespace korvi {

inline constexpr std::string_view FW_DOWNLOAD_DIR = "firmware";
inline constexpr double FW_DOWNLOAD_TIMEOUT = 30.0;        // s, connect and each wait for data
inline constexpr double FW_DOWNLOAD_TOTAL_TIMEOUT = 180.0;  // s, the whole transfer

// The file name a download URL is saved under: the last path segment (query
// removed, trailing "/" ignored, cut after the last backslash), "firmware.bin"
// when that is empty, ".", "..", or holds a drive colon, a control character,
// a character Windows forbids or a reserved device name; ".bin" appended when
// it has no extension.
std::string firmware_file_name(std::string_view url);

// Options for a firmware GET: https only (as `base` allows), 30 s per wait, the
// body capped at the size of a release file.
HttpOptions firmware_http_options(HttpOptions base = {});

// Saves the body at `url` in download_dir (created as needed) through a
// temporary file and a rename. Returns the full path, or "" after posting
// "Firmware download failed: " + reason. Never throws.
std::string _download_firmware(std::string_view url, const std::filesystem::path& download_dir,
                               const HttpOptions& http, StatusSink& status);

// After the flash of a downloaded file: deletes it, then its directory when that
// is empty. File-system errors are ignored; a file that cannot be deleted keeps
// its directory.
void remove_downloaded_firmware(const std::filesystem::path& path);

}  // namespace korvi
