#pragma once
// The one record of run-time state shared by all threads. Every read and write
// of a field holds `lock`, only for the field copies: no I/O, no waiting, no
// queue posts and no other lock while it is held (the mutex is not recursive).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/color.h"

namespace korvi {

// One entry per button bit, "1" set and NUL clear, most significant bit of each byte first.
using PacketList = std::string;

// An SSD1306 page buffer, never changed once shared.
using Picture = std::shared_ptr<const std::vector<std::uint8_t>>;

struct StatusMessage {
    std::string text;
    Rgb color{255, 255, 255};
    std::int64_t deadline_ns = 0;
    bool operator==(const StatusMessage&) const = default;
};

// What a long operation is, set by the worker that publishes it; the window
// decides by it, not by the label's wording.
enum class ProgressKind { other, mempak_read, mempak_write, firmware_flash };

struct ProgressInfo {
    std::string label;
    std::int64_t done = 0;
    std::int64_t total = 0;
    bool error = false;
    ProgressKind kind = ProgressKind::other;
    bool operator==(const ProgressInfo&) const = default;
};

// One newer version in an update offer, with its change lines.
struct ChangelogEntry {
    std::string version;
    std::vector<std::string> lines;
    bool operator==(const ChangelogEntry&) const = default;
};

struct UpdateInfo {
    std::string version;
    std::string url;
    std::string download_url;
    std::vector<ChangelogEntry> changelog;  // oldest first
    bool operator==(const UpdateInfo&) const = default;
};

struct FwUpdateInfo {
    std::string device;
    std::string version;
    std::string url;
    std::string page_url;
    std::vector<ChangelogEntry> changelog;  // oldest first
    bool operator==(const FwUpdateInfo&) const = default;
};

// The on-request application check found nothing newer ({up_to_date: true}),
// or could not read the manifest (error: true).
struct UpToDate {
    bool error = false;
    bool operator==(const UpToDate&) const = default;
};
using ManualUpdateResult = std::variant<UpdateInfo, UpToDate>;

struct FwCheckResult {
    bool found = false;
    std::optional<FwUpdateInfo> info;
    bool error = false;  // the manifest could not be fetched or read: not "up to date"
    bool operator==(const FwCheckResult&) const = default;
};

struct PortOpenError {
    std::string port;
    std::string error;
    bool operator==(const PortOpenError&) const = default;
};

struct KeybindNameResult {
    bool accepted = false;
    std::string name;
    // The request's token: the editor applies only the answer to its own request.
    std::uint64_t token = 0;
    bool operator==(const KeybindNameResult&) const = default;
};

// The device's menu-opening combination: ctrl_key ("N64", "GC" ...) to button
// names, in the order the device reported or the editor produced them.
struct MenuCombo {
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    const std::vector<std::string>* find(std::string_view key) const {
        for (const auto& [k, v] : entries)
            if (k == key) return &v;
        return nullptr;
    }
    bool operator==(const MenuCombo&) const = default;
};

struct SharedState {
    std::mutex lock;

    // Connection
    std::string port_name;
    bool port_open = false;
    bool connected = false;
    bool connecting = false;
    bool normal_mode = false;
    std::int64_t baud_rate = 115200;
    bool device_supports_cmds = false;

    // Device identity and timing
    std::string device_name;
    std::string device_version;
    std::string output_types;
    std::string input_types;
    std::int64_t screen_w = 128;
    std::int64_t screen_h = 64;
    std::int64_t connected_since_ns = 0;
    double rx_stream_pps = 0.0;
    std::int64_t last_valid_pkt_ns = 0;
    // Valid frames seen since start, never reset: a wait counts the frames
    // that arrive after it began (a time stamp cleared after the fact loses
    // some and lets an earlier one pass).
    std::uint64_t valid_pkt_count = 0;
    std::int64_t last_stream_pkt_ns = 0;

    // Capabilities
    bool cap_has_menu = false;
    bool cap_has_vpak = false;
    bool cap_has_n64pak = false;

    // Controller data
    std::string ctrl_type;
    std::optional<PacketList> ctrl_packet;
    std::int64_t ctrl_timestamp = 0;

    // OLED picture
    Picture menu_pixels;  // null: nothing
    bool menu_open = false;

    // Legacy terminal text
    std::optional<std::string> legacy_ascii_pending;  // mailbox
    bool legacy_ascii_live = false;

    // The main window as the window system knows it (an X11 window id, an
    // HWND), while it is up; the native dialogs belong to it.
    std::optional<std::uint64_t> main_window_id;

    // Progress and status
    std::optional<ProgressInfo> progress;
    std::optional<StatusMessage> status;  // mailbox
    bool skin_bg_color_dialog_open = false;

    // Diagnostics
    std::int64_t dbg_rx_raw_bytes = 0;
    std::int64_t dbg_legacy_ctrl = 0;
    std::int64_t dbg_legacy_ascii = 0;
    std::int64_t dbg_cmd_sent = 0;
    std::int64_t dbg_cmd_recv = 0;
    std::int64_t dbg_err_pkts = 0;
    std::int64_t dbg_consec_nacks = 0;
    std::string dbg_neg_state;
    std::vector<std::uint8_t> dbg_last_rx;
    std::string dbg_last_getdata_prefix;
    std::int64_t dbg_last_getdata_len = 0;
    std::string dbg_last_getdata_parse;
    std::string dbg_last_v2;

    // Update and dialog results
    std::optional<UpdateInfo> update_info;                    // mailbox
    std::optional<FwUpdateInfo> fw_update_info;               // mailbox
    std::optional<ManualUpdateResult> manual_update_result;   // mailbox
    std::optional<FwCheckResult> fw_manual_check_result;      // mailbox
    std::optional<PortOpenError> port_open_error;             // mailbox
    bool unexpected_legacy_pkt = false;
    std::optional<KeybindNameResult> keybind_name_result;     // mailbox

    // Menu combination
    bool cap_has_menu_combo = false;
    std::optional<MenuCombo> menu_combo;
    std::optional<std::string> menu_combo_save_result;  // mailbox: "ok" or "fail"

    SharedState() = default;
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    // Text kept in the mailbox while nobody takes it: the terminal shows 80 x 24
    // cells, so older text could never be seen anyway.
    static constexpr std::size_t LEGACY_ASCII_PENDING_MAX = 64 * 1024;

    // Producer side of the text mailbox: appended, nothing lost between intakes
    // but what lies before its last LEGACY_ASCII_PENDING_MAX bytes (cut where a
    // character starts). The caller holds `lock`.
    void append_legacy_ascii_locked(std::string_view text) {
        if (legacy_ascii_pending)
            legacy_ascii_pending->append(text);
        else
            legacy_ascii_pending.emplace(text);
        std::string& pending = *legacy_ascii_pending;
        if (pending.size() <= LEGACY_ASCII_PENDING_MAX) return;
        std::size_t cut = pending.size() - LEGACY_ASCII_PENDING_MAX;
        while (cut < pending.size() && (static_cast<unsigned char>(pending[cut]) & 0xC0) == 0x80) ++cut;
        pending.erase(0, cut);
    }
};

// What the render thread's intake copies in its one hold of the lock; the
// mailboxes among them are emptied in the same hold.
struct SharedSnapshot {
    std::string ctrl_type;
    std::optional<PacketList> ctrl_packet;
    std::int64_t ctrl_timestamp = 0;
    Picture menu_pixels;
    std::optional<std::string> legacy_ascii_pending;
    bool legacy_ascii_live = false;
    std::optional<StatusMessage> status;
    std::optional<UpdateInfo> update_info;
    std::optional<FwUpdateInfo> fw_update_info;
    std::optional<ManualUpdateResult> manual_update_result;
    std::optional<FwCheckResult> fw_manual_check_result;
    std::optional<PortOpenError> port_open_error;
    std::optional<std::string> menu_combo_save_result;
    std::optional<KeybindNameResult> keybind_name_result;
    bool connected = false;
    bool port_open = false;
};

// Takes the lock once, copies the intake fields and empties the mailboxes that held a value.
SharedSnapshot take_intake(SharedState& shared);

}  // namespace korvi
