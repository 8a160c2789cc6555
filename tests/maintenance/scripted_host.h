/*
 * ScriptedHost serves as both the MaintenanceHost and its DeviceChannel, so channel() returns the
 * object itself and replies, statuses and the clock all sit under one mutex. _send gives the
 * command to the flash model and then to the mem pak model, and queues any reply under its
 * sequence id with the time it is due. pop_by_seq_id takes a queued reply if it falls due within
 * the time-out. Each call that sends, waits, sleeps or sets a status first samples SharedState's
 * progress, so progress_log shows each change at the clock time it was seen. The test-side
 * accessors return copies taken under the lock.
 */
#pragma once
// An in-process MaintenanceHost on a manual clock: commands go straight to the
// device models, a reply "arrives" its delay after the command, a wait that
// would see none moves the clock by its whole time-out, and sleeps move the
// clock instead of the thread. Records statuses, posted dialogs and every
// progress value it sees.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/maintenance_host.h"
#include "support/fake_flash.h"
#include "support/fake_mempak.h"
#include "util/clock.h"

namespace korvi::testing {

// One entry per _send call, with the sequence id it was given and the manual clock's time when it
// was sent.
struct SentRecord {
    std::uint16_t seq_id;
    std::string cmd;
    Bytes params;
    std::int64_t at_ns;
};

struct StatusRecord {
    std::string msg;
    Rgb color;
    double duration;
    bool operator==(const StatusRecord&) const = default;
};

// An empty progress means SharedState held no progress when it was sampled.
struct ProgressRecord {
    std::optional<ProgressInfo> progress;
    std::int64_t at_ns;
};

class ScriptedHost final : public MaintenanceHost, public DeviceChannel {
public:
    FakeFlash flash;
    FakeMemPak pak;
    SharedState state;
    util::ManualClock clock;

    DeviceChannel& channel() override { return *this; }
    // seq_ is incremented before use, so the first command gets id 1.
    std::uint16_t _send(std::string_view cmd, const Bytes& params) override {
        std::lock_guard lk(m_);
        observe_locked();
        const std::uint16_t sid = ++seq_;
        sent_.push_back({sid, std::string(cmd), params, clock.now_ns()});
        // An empty outer optional means the flash model does not take this command, so the mem pak
        // model is asked. An empty inner one means the command was taken but has no reply, so
        // nothing is queued and any wait on this id runs to its full time-out.
        std::optional<std::optional<ModelReply>> r = flash.handle(cmd, params);
        if (!r) r = pak.handle(cmd, params);
        if (r && *r) {
            const ModelReply& reply = **r;
            // The reply falls due its delay after the send: a 0.25 s delay sent at t = 1 s is due
            // at t = 1.25 s.
            pending_[sid] = {clock.now_ns() + util::seconds_to_ns(reply.delay_s),
                             Packet{reply.pkt_type, sid, reply.payload}};
        }
        return sid;
    }
    // Sending and waiting are two separate locked calls, so progress is sampled at the send and
    // again at the wait.
    std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params, double timeout_s) override {
        const std::uint16_t sid = _send(cmd, params);
        return pop_by_seq_id(sid, timeout_s);
    }
    std::optional<Packet> pop_by_seq_id(std::uint16_t seq_id, double timeout_s) override {
        std::lock_guard lk(m_);
        observe_locked();
        // A negative time-out counts as zero, so the wait can only take a reply that is already
        // due.
        const std::int64_t limit = clock.now_ns() + util::seconds_to_ns(std::max(0.0, timeout_s));
        auto it = pending_.find(seq_id);
        // A reply due after the limit stays queued, so a later pop with a longer time-out can
        // still get it.
        if (it != pending_.end() && it->second.first <= limit) {
            // The clock jumps to the reply's due time, not to the limit. With now 1 s, due 1.25 s
            // and a time-out of 2 s, the reply comes back at 1.25 s. A reply already overdue
            // leaves the clock where it is.
            if (it->second.first > clock.now_ns()) clock.set_ns(it->second.first);
            Packet p = std::move(it->second.second);
            pending_.erase(it);
            return p;
        }
        // When nothing arrives, the full time-out passes. The same happens for an id whose reply
        // was already taken.
        clock.set_ns(limit);
        return std::nullopt;
    }
    // Rates are only recorded. This call does not sample progress.
    void set_baud(std::int64_t baud) override {
        std::lock_guard lk(m_);
        bauds_.push_back(baud);
    }
    SharedState& shared() override { return state; }
    std::int64_t now_ns() override { return clock.now_ns(); }
    // The thread does not block: only the manual clock moves.
    void sleep_for(double seconds) override {
        std::lock_guard lk(m_);
        observe_locked();
        clock.advance_ns(util::seconds_to_ns(seconds));
    }
    void _set_status(const std::string& msg, Rgb color, double duration) override {
        std::lock_guard lk(m_);
        observe_locked();
        statuses_.push_back({msg, color, duration});
    }
    // dialog_open_ and refusals are read and written without m_.
    bool dialog_open() override { return dialog_open_; }
    void set_dialog_open(bool open) override { dialog_open_ = open; }
    void dialog_refused() override { ++refusals; }
    int refusals = 0;  // dialog_refused calls
    // Posted operations are stored and never run, so tests inspect them through posted().
    void _ui_post_main(UiMainOp op) override {
        std::lock_guard lk(m_);
        posted_.push_back(std::move(op));
    }
    // A key that was never set reads as off.
    bool setting_enabled(std::string_view key) override {
        std::lock_guard lk(m_);
        auto it = settings_.find(std::string(key));
        return it != settings_.end() && it->second;
    }

    // ---- Test side ----
    void set_setting(const std::string& key, bool on) {
        std::lock_guard lk(m_);
        settings_[key] = on;
    }
    std::vector<SentRecord> sent() const {
        std::lock_guard lk(m_);
        return sent_;
    }
    // An empty command counts every send.
    std::size_t sent_count(std::string_view cmd = {}) const {
        std::lock_guard lk(m_);
        std::size_t n = 0;
        for (const auto& s : sent_) n += cmd.empty() || s.cmd == cmd;
        return n;
    }
    std::vector<StatusRecord> statuses() const {
        std::lock_guard lk(m_);
        return statuses_;
    }
    std::optional<StatusRecord> last_status() const {
        std::lock_guard lk(m_);
        if (statuses_.empty()) return std::nullopt;
        return statuses_.back();
    }
    std::vector<UiMainOp> posted() const {
        std::lock_guard lk(m_);
        return posted_;
    }
    std::vector<std::int64_t> bauds() const {
        std::lock_guard lk(m_);
        return bauds_;
    }
    // Every distinct progress value seen, with the clock at the time.
    std::vector<ProgressRecord> progress_log() {
        std::lock_guard lk(m_);
        observe_locked();
        return progress_;
    }
    // Reads the live value under state.lock only, without adding it to the log.
    std::optional<ProgressInfo> progress_now() {
        std::lock_guard lk(state.lock);
        return state.progress;
    }

private:
    // The caller must hold m_. state.lock is taken inside it, so the lock order is always m_
    // before state.lock. An entry is added only when the value differs from the last one, and the
    // first call always adds one.
    void observe_locked() {
        std::optional<ProgressInfo> p;
        {
            std::lock_guard lk(state.lock);
            p = state.progress;
        }
        if (progress_.empty() || progress_.back().progress != p) progress_.push_back({p, clock.now_ns()});
    }

    mutable std::mutex m_;
    std::uint16_t seq_ = 0;
    std::vector<SentRecord> sent_;
    // Maps a sequence id to the clock time its reply falls due and the packet that is returned
    // then.
    std::map<std::uint16_t, std::pair<std::int64_t, Packet>> pending_;
    std::vector<StatusRecord> statuses_;
    std::vector<UiMainOp> posted_;
    std::vector<std::int64_t> bauds_;
    std::map<std::string, bool> settings_;
    std::vector<ProgressRecord> progress_;
    bool dialog_open_ = false;
};

}  // namespace korvi::testing
