/*
 * Flashes a firmware release file onto a connected device through a DeviceChannel, on the calling
 * thread. flash_firmware_file wraps flash, which reads and checks the file and its footer, asks
 * the device for its FWFN and compares the family part, and requests the bootloader until that is
 * acknowledged. It then switches the line rate and sends the pages one by one, each confirmed by
 * its CRC echo. Progress and the final status go through the channel, and any exception becomes a
 * failure status and an outcome.
 */
#include "maintenance/fw_flash.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/constants.h"
#include "util/debug.h"
#include "util/clock.h"
#include "util/fs.h"
#include "maintenance/sized_file.h"
#include "util/status_colors.h"
#include "maintenance/log_tag.h"

namespace korvi {

namespace {


std::string fmt(const char* format, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Reads the release file, checking its size before reading it whole. Posts
// the status and gives nothing when the file is unusable.
std::optional<Bytes> read_release_file(DeviceChannel& ch, const std::string& path) {
    SizedFile file = read_file_of_size(path, FW_FILE_FOOTER_SIZE);
    if (file.wrong_size)
        ch._set_status("Invalid firmware file (unexpected size " + std::to_string(*file.wrong_size) + " B).",
                       FAIL_COLOR, 8.0);
    else if (!file.data)
        ch._set_status("Cannot open firmware: " + file.open_error, FAIL_COLOR, 4.0);
    return std::move(file.data);
}

bool is_migration_fwfn(const Bytes& fwfn) {
    // Compares byte for byte, length included, against each entry of migration_fwfns().
    for (const auto& m : migration_fwfns())
        if (std::equal(fwfn.begin(), fwfn.end(), m.begin(), m.end())) return true;
    return false;
}

// Polls every pending request once; true on an ACK to any of them. Other
// replies are taken and dropped.
bool poll_boot_acks(DeviceChannel& ch, const std::vector<std::uint16_t>& pending) {
    for (const std::uint16_t sid : pending) {
        // Zero wait: each pending id is checked once per pass, and a reply that is not a boot ACK
        // is consumed and has no effect.
        const auto reply = ch.pop_by_seq_id(sid, 0.0);
        if (reply && is_ack(*reply, CMD_REQUEST_BOOT)) return true;
    }
    return false;
}

bool request_bootloader(DeviceChannel& ch, const std::string& target_ver) {
    const Bytes params = to_bytes(target_ver);
    // Each 0.02 s window sends one more request and keeps every earlier id pending, so a late ACK
    // to any of them still counts; over the 5 s deadline that is about 250 requests. The deadline
    // is only checked between windows, so the last window may end up to one window past it.
    const std::int64_t deadline = ch.now_ns() + util::seconds_to_ns(FW_BOOT_DEADLINE);
    std::vector<std::uint16_t> _pending_sids;
    _dbg_fw("Sending RequestBootloader commands until ACK or " + fmt("%.1f", FW_BOOT_DEADLINE) + "s deadline");
    while (ch.now_ns() < deadline) {
        if (poll_boot_acks(ch, _pending_sids)) return true;
        _pending_sids.push_back(ch._send(CMD_REQUEST_BOOT, params));
        const std::int64_t window_end = ch.now_ns() + util::seconds_to_ns(FW_BOOT_WINDOW);
        while (ch.now_ns() < window_end) {
            if (poll_boot_acks(ch, _pending_sids)) return true;
            ch.sleep_for(FW_BOOT_POLL);
        }
    }
    return false;
}

bool page_confirmed(const std::optional<Packet>& reply, std::uint16_t want_crc) {
    if (!reply || reply->pkt_type != PKT_RESP || reply->payload.size() != 2) return false;
    // The device echoes the page CRC big-endian: the payload {0x12, 0x34} reads as 0x1234.
    const auto got = static_cast<std::uint16_t>((reply->payload[0] << 8) | reply->payload[1]);
    return got == want_crc;
}

FwUpdateOutcome flash(DeviceChannel& ch, const std::string& path) {
    const std::string fw_name = fw_name_of(path);
    const auto data = read_release_file(ch, path);
    if (!data) return FwUpdateOutcome::file_rejected;
    const auto footer = parse_fw_footer(*data);
    if (!footer) {
        ch._set_status("Invalid firmware file (unexpected size " + std::to_string(data->size()) + " B).", FAIL_COLOR, 8.0);
        return FwUpdateOutcome::file_rejected;
    }
    if (!footer->crc_ok || footer->fwfn.size() != FW_FOOTER_FWFN_LEN) {
        ch._set_status("Invalid firmware file (CRC check failed).", FAIL_COLOR, 8.0);
        return FwUpdateOutcome::file_rejected;
    }

    std::optional<Bytes> dev_fwfn = _query_device_fwfn(ch);
    // A device that reports a migration FWFN is compared as MIGRATION_PRETEND_FWFN. In the check
    // below, the tag test also ensures dev_fwfn holds 8 bytes before it is dereferenced, and only
    // bytes 3..7 are compared, since bytes 0..2 hold the version.
    if (dev_fwfn && is_migration_fwfn(*dev_fwfn))
        dev_fwfn = Bytes(MIGRATION_PRETEND_FWFN.begin(), MIGRATION_PRETEND_FWFN.end());
    // A device whose family cannot be verified is never flashed.
    if (!_fwfn_tag_ok(dev_fwfn) || !std::equal(dev_fwfn->begin() + 3, dev_fwfn->end(), footer->fwfn.begin() + 3)) {
        ch._set_status("Wrong firmware type for device.", FAIL_COLOR, 10.0);
        return FwUpdateOutcome::wrong_device;
    }

    // Only the first FW_TOTAL_SIZE bytes of the file are sent as pages; the rest of the file is
    // not transmitted.
    const ByteView image(data->data(), FW_TOTAL_SIZE);
    // Bytes 0..2 of the footer FWFN form the version: {1, 4, 2, …} yields "V1.4.2", which is also
    // the bootloader request's parameter.
    const std::string target_ver = "V" + std::to_string(footer->fwfn[0]) + "." + std::to_string(footer->fwfn[1]) +
                                   "." + std::to_string(footer->fwfn[2]);
    constexpr auto total = static_cast<std::int64_t>(FW_TOTAL_SIZE);
    ch.set_progress(ProgressInfo{"Flashing " + target_ver + " - preparing bootloader…", 0, total, false,
                                  ProgressKind::firmware_flash});

    if (!request_bootloader(ch, target_ver)) {
        _dbg_fw("RequestBootloader not ACKed after " + fmt("%.1f", FW_BOOT_DEADLINE) + "s");
        ch.set_progress(std::nullopt);
        ch._set_status("Firmware update failed: device did not respond to bootloader request.", FAIL_COLOR, 4.0);
        return FwUpdateOutcome::no_bootloader;
    }
    _dbg_fw("RequestBootloader ACKed, proceeding with flash update");
    // The channel switches its rate first. The shared state then records the same rate under its
    // lock, so anything reading that state sees the bootloader rate.
    ch.set_baud(FW_BOOTLOADER_BAUD);
    {
        SharedState& s = ch.shared();
        std::lock_guard lk(s.lock);
        s.baud_rate = FW_BOOTLOADER_BAUD;
    }
    _dbg_fw("Set baud rate to 115200 for bootloader communication");
    ch.sleep_for(FW_BOOT_SETTLE);

    // 121 down to 1, then 0: the device boots from page 0, so it goes last.
    std::vector<std::size_t> page_order;
    for (std::size_t p = FW_TOTAL_PAGES - 1; p >= 1; --p) page_order.push_back(p);
    page_order.push_back(0);

    for (std::size_t i = 0; i < page_order.size(); ++i) {
        const std::size_t p = page_order[i];
        const ByteView page = image.subspan(p * FW_PAGE_SIZE, FW_PAGE_SIZE);
        // page number (2, BE) | the 1024 page bytes
        Bytes params(2 + FW_PAGE_SIZE);
        // The page number is big-endian: page 121 gives {0x00, 0x79}.
        params[0] = static_cast<std::uint8_t>(p >> 8);
        params[1] = static_cast<std::uint8_t>(p & 0xFF);
        std::copy(page.begin(), page.end(), params.begin() + 2);
        const std::uint16_t want = crc16_ccitt(page);
        // Page 0 gets a longer wait per attempt, 3 s instead of 0.5 s.
        const double timeout = p == 0 ? FW_PAGE0_TIMEOUT : FW_PAGE_TIMEOUT;
        bool ok = false;
        // Up to FW_RETRIES sends of the same page; the loop ends at the first reply whose CRC
        // matches.
        for (int attempt = 1; attempt <= FW_RETRIES && !ok; ++attempt) {
            _dbg_fw("Flashing page " + std::to_string(p) + ", attempt " + std::to_string(attempt) + "/" +
                 std::to_string(FW_RETRIES) + ", timeout=" + fmt("%.1f", timeout) + "s");
            ok = page_confirmed(ch._send_await(CMD_FLASH_UPDATE, params, timeout), want);
        }
        if (!ok) {
            // The failed bar shows the bytes of the i pages confirmed so far, with its error flag
            // set. It stays up for FW_ERROR_HOLD seconds and is then cleared.
            ch.set_progress(ProgressInfo{"Flashing " + fw_name, static_cast<std::int64_t>(i * FW_PAGE_SIZE), total,
                                          true, ProgressKind::firmware_flash});
            ch.sleep_for(FW_ERROR_HOLD);
            ch.set_progress(std::nullopt);
            // One status only (a second would replace it): the device may now sit in its
            // bootloader, and only a new flash from the file brings it back.
            ch._set_status("Firmware update failed (page " + std::to_string(p) +
                               "). The device may be waiting in its bootloader: flash again from file " + path,
                           FAIL_COLOR, 4.0);
            return FwUpdateOutcome::page_failed;
        }
        // Counts confirmed pages, not page numbers: after the first page (page 121) done is
        // FW_PAGE_SIZE, and min keeps the bar from passing total.
        const auto done = std::min<std::int64_t>(static_cast<std::int64_t>((i + 1) * FW_PAGE_SIZE), total);
        ch.set_progress(ProgressInfo{"Flashing " + fw_name, done, total, false, ProgressKind::firmware_flash});
        char line[64];
        // With 122 pages, the first confirmed page prints "[  0.8%] page 121".
        std::snprintf(line, sizeof line, "[%5.1f%%] page %3zu", 100.0 * static_cast<double>(i + 1) / FW_TOTAL_PAGES,
                      p);
        _dbg_fw(line);
    }
    ch.set_progress(std::nullopt);
    ch._set_status("Firmware update complete!  Reconnecting…", DONE_COLOR, 8.0);
    return FwUpdateOutcome::complete;
}

}  // namespace

std::string fw_name_of(std::string_view path) {
    // Takes the last segment after either separator: "C:\fw\a.bin" and "fw/a.bin" both give
    // "a.bin", and a path ending in a separator gives "firmware.bin".
    const std::size_t cut = path.find_last_of("/\\");
    const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    return last.empty() ? std::string("firmware.bin") : std::string(last);
}

bool _fwfn_tag_ok(const std::optional<Bytes>& fwfn) {
    if (!fwfn || fwfn->size() != FW_FOOTER_FWFN_LEN) return false;
    return std::all_of(fwfn->begin() + 3, fwfn->end(),
                       [](std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'); });
}

std::optional<Bytes> _query_device_fwfn(DeviceChannel& channel) {
    const auto reply = channel._send_await(CMD_GET_FWFN, {}, FW_FWFN_TIMEOUT);
    // An 8-byte NACK text ("?:GetFWF") must not pass for an FWFN.
    if (!reply || reply->pkt_type != PKT_RESP || reply->payload.size() != FW_FOOTER_FWFN_LEN || is_nack(*reply))
        return std::nullopt;
    return reply->payload;
}

FwUpdateOutcome flash_firmware_file(DeviceChannel& channel, const std::string& path) {
    try {
        return flash(channel, path);
    } catch (const std::exception& e) {
        _dbg_fw(std::string("Firmware update error: ") + e.what());
    } catch (...) {
        _dbg_fw("Firmware update error");
    }
    // Unforeseen: leave no overlay behind that would keep the window from closing.
    channel.set_progress(std::nullopt);
    channel._set_status("Firmware update failed.", FAIL_COLOR, 4.0);
    // An exception is reported as page_failed with only a debug line for its text; the status
    // posted above is what the user sees.
    return FwUpdateOutcome::page_failed;
}

}  // namespace korvi
