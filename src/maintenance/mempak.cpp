/*
 * Moves a whole MemPak image between a file and the device over the channel in blocks of
 * MEMPAK_CHUNK bytes. Each block gets a CRC check and up to MEMPAK_RETRIES tries, with progress
 * updates along the way and a final status line. run_pak_op is the entry point: it picks the read
 * or the write from mode and always clears the progress afterwards. A read keeps the image in
 * memory and saves it only after the last block, so a cancel or failure leaves the file untouched.
 * A write checks the file's size before anything is sent.
 */
#include "maintenance/mempak.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "app/constants.h"
#include "maintenance/log_tag.h"
#include "maintenance/sized_file.h"
#include "util/debug.h"
#include "util/fs.h"
#include "util/path_text.h"
#include "util/status_colors.h"

namespace korvi {

namespace {

constexpr auto TOTAL = static_cast<std::int64_t>(MEMPAK_TOTAL);

std::string hex_addr(int a) {
    char buf[16];
    // The address gets at least four hex digits: 32 gives "0x0020".
    std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(a));
    return buf;
}

// The address is sent big-endian: 0x1234 gives {0x12, 0x34}.
Bytes addr_param(int a) { return {static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a & 0xFF)}; }

std::string strip_ascii(const Bytes& payload) {
    std::string text;
    // Bytes at or above 0x80 become '?', so only ASCII reaches the type comparisons.
    for (const std::uint8_t b : payload) text += b < 0x80 ? static_cast<char>(b) : '?';
    // The ASCII white space of a Unicode strip: the file and group separators count too.
    const auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); };
    std::size_t start = 0, end = text.size();
    while (start < end && ws(text[start])) ++start;
    while (end > start && ws(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::string wrong_size_text(std::uintmax_t found) { return "Wrong file size: " + std::to_string(found) + " bytes"; }

void fail_block(DeviceChannel& ch, ProgressKind kind, const char* label, int a, const char* status) {
    // The failing address is shown as error progress for MEMPAK_ERROR_HOLD, then the progress is
    // cleared and a red status is posted for 4 s.
    ch.set_progress(ProgressInfo{label + hex_addr(a), a, TOTAL, true, kind});
    ch.sleep_for(MEMPAK_ERROR_HOLD);
    ch.set_progress(std::nullopt);
    ch._set_status(status, FAIL_COLOR, 4.0);
}

void do_read(DeviceChannel& ch, const std::string& path, std::string_view cmd, const std::atomic<bool>& cancel) {
    ch.set_progress(ProgressInfo{"Reading", 0, TOTAL, false, ProgressKind::mempak_read});
    Bytes image;
    image.reserve(MEMPAK_TOTAL);
    for (int a = 0; a < MEMPAK_TOTAL; a += MEMPAK_CHUNK) {
        // Cancel is checked before each block. A cancelled read returns without saving and drops
        // the partial image.
        if (cancel.load()) return;
        bool ok = false;
        for (int t = 0; t < MEMPAK_RETRIES && !ok && !cancel.load(); ++t) {
            const auto reply = ch._send_await(cmd, addr_param(a), MEMPAK_TIMEOUT);
            // A good reply is the block plus one trailing CRC byte. A missing reply, a wrong
            // length or a CRC mismatch each just use up a try.
            if (!reply || reply->payload.size() != static_cast<std::size_t>(MEMPAK_CHUNK) + 1) continue;
            const ByteView data(reply->payload.data(), MEMPAK_CHUNK);
            if (mempak_crc(data) != reply->payload[MEMPAK_CHUNK]) continue;
            image.insert(image.end(), data.begin(), data.end());
            ok = true;
        }
        // Cancel is checked again after the tries, so a cancel during retries returns silently
        // instead of reporting a failed block.
        if (cancel.load()) return;
        if (!ok) return fail_block(ch, ProgressKind::mempak_read, "Read failed at ", a, "MemPak read failed.");
        ch.set_progress(ProgressInfo{"Reading", a + MEMPAK_CHUNK, TOTAL, false, ProgressKind::mempak_read});
    }
    // Through a temporary file and a rename: a failed save never truncates the user's file.
    const util::FileResult w = util::write_file_atomic(util::u8_path(path), image);
    if (w.ok)
        ch._set_status("MemPak read complete!", DONE_COLOR, 4.0);
    else
        ch._set_status("Save failed: " + w.error, FAIL_COLOR, 4.0);
}

void do_write(DeviceChannel& ch, const std::string& path, std::string_view cmd, const std::atomic<bool>& cancel) {
    // The precheck reports a wrong size. A missing or unreadable file passes it and is reported by
    // the open below.
    if (auto wrong = _check_mempak_file_size(path)) return ch._set_status(*wrong, FAIL_COLOR, 4.0);
    const SizedFile file = read_file_of_size(path, static_cast<std::uintmax_t>(MEMPAK_TOTAL));
    // Still possible when the file changes between the check and the read.
    if (file.wrong_size) return ch._set_status(wrong_size_text(*file.wrong_size), FAIL_COLOR, 4.0);
    if (!file.data) return ch._set_status("Cannot open file: " + file.open_error, FAIL_COLOR, 4.0);
    const auto& data = file.data;

    ch.set_progress(ProgressInfo{"Writing", 0, TOTAL, false, ProgressKind::mempak_write});
    for (int a = 0; a < MEMPAK_TOTAL; a += MEMPAK_CHUNK) {
        if (cancel.load()) return;
        const ByteView block(data->data() + a, MEMPAK_CHUNK);
        const std::uint8_t want = mempak_crc(block);
        // address (2, BE) | the 32 block bytes
        Bytes params(2 + MEMPAK_CHUNK);
        params[0] = static_cast<std::uint8_t>(a >> 8);
        params[1] = static_cast<std::uint8_t>(a & 0xFF);
        std::copy(block.begin(), block.end(), params.begin() + 2);
        bool ok = false;
        for (int t = 0; t < MEMPAK_RETRIES && !ok && !cancel.load(); ++t) {
            const auto reply = ch._send_await(cmd, params, MEMPAK_TIMEOUT);
            // The device acknowledges a block by answering its CRC as a single byte; any other
            // reply uses up a try.
            ok = reply && reply->payload.size() == 1 && reply->payload[0] == want;
        }
        if (cancel.load()) return;
        if (!ok) return fail_block(ch, ProgressKind::mempak_write, "Write failed at ", a, "MemPak write failed.");
        ch.set_progress(ProgressInfo{"Writing", a + MEMPAK_CHUNK, TOTAL, false, ProgressKind::mempak_write});
    }
    ch._set_status("MemPak write complete!", DONE_COLOR, 4.0);
}

}  // namespace

std::optional<std::string> _check_mempak_file_size(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = util::u8_path(path);
    // A message comes only for a regular file whose size can be read and differs from
    // MEMPAK_TOTAL. Missing files, directories and status errors yield nothing.
    if (!fs::is_regular_file(fs::status(file, ec)) || ec) return std::nullopt;
    const std::uintmax_t found = fs::file_size(file, ec);
    if (ec || found == static_cast<std::uintmax_t>(MEMPAK_TOTAL)) return std::nullopt;
    return wrong_size_text(found);
}

std::pair<bool, std::string> _check_physical_mempak(DeviceChannel& channel) {
    std::string text;
    // Asks up to MEMPAK_TYPE_TRIES times and pauses MEMPAK_TYPE_PAUSE after each "Unknown" answer;
    // any other answer ends the loop.
    for (int i = 0; i < MEMPAK_TYPE_TRIES; ++i) {
        const auto reply = channel._send_await(CMD_GET_N64PAK_TYPE, {}, MEMPAK_TIMEOUT);
        // Firmware that does not know the command: let the transfer decide.
        if (!reply || is_nack(*reply)) return {true, {}};
        text = strip_ascii(reply->payload);
        if (text != "Unknown") break;
        channel.sleep_for(MEMPAK_TYPE_PAUSE);
    }
    if (text.empty()) return {false, "No N64 controller connected."};
    if (text == "None") return {false, "No MemPak found — the controller has no pak inserted."};
    if (text == "Rumble") return {false, "A Rumble Pak is inserted, not a MemPak."};
    // "Unknown" here means every try answered it. Any type name not matched above passes.
    if (text == "Unknown") return {false, "Could not identify the pak — re-seat it and try again."};
    return {true, {}};
}

void run_pak_op(DeviceChannel& channel, const std::string& path, const Bytes& cmd_prefix, const std::string& mode,
                const std::atomic<bool>& cancel) {
    try {
        // The command bytes are carried as a string for _send_await.
        const std::string cmd(cmd_prefix.begin(), cmd_prefix.end());
        // A mode other than read or write does nothing except clear the progress.
        if (mode == "read")
            do_read(channel, path, cmd, cancel);
        else if (mode == "write")
            do_write(channel, path, cmd, cancel);
    } catch (const std::exception& e) {
        _dbg(std::string("MemPak operation error: ") + e.what());
    } catch (...) {
        _dbg("MemPak operation error");
    }
    // This runs after every outcome, exceptions included, so no stale progress bar remains.
    channel.set_progress(std::nullopt);
}

}  // namespace korvi
