/*
 * Keeps received packets with their push times in a deque guarded by one mutex; every push and pop
 * first drops entries older than SLOT_TIMEOUT_NS, and a pop removes the oldest entry its predicate
 * accepts. Waiting pops either sleep on a condition variable that push notifies or, when a Pause
 * is injected, poll once per millisecond through it, so an injected clock decides how time passes.
 */
#include "device/packet_buffer.h"

#include <thread>

namespace korvi {

PacketBuffer::PacketBuffer(std::size_t maxlen, const util::Clock& clock, Pause pause)
    : clock_(clock), pause_(std::move(pause)), _maxlen(maxlen < 1 ? 1 : maxlen) {
    if (!pause_) {
        pause_ = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
        wait_on_push_ = true;
    }
}

void PacketBuffer::_expire_locked() {
    // Strictly older: an entry exactly 0.5 s old is kept. Entries sit in push order, so the loop
    // stops at the first young one.
    const std::int64_t cutoff = clock_.now_ns() - SLOT_TIMEOUT_NS;
    while (!_buf.empty() && _buf.front().pushed_ns < cutoff) _buf.pop_front();
}

void PacketBuffer::push(Packet packet) {
    {
        std::lock_guard lk(_lock);
        _expire_locked();
        // Eviction comes after expiry, so a full buffer loses its oldest live entry.
        if (_buf.size() >= _maxlen) _buf.pop_front();
        _buf.push_back(Entry{std::move(packet), clock_.now_ns()});
    }
    _pushed.notify_all();
}

namespace {

// Removes and gives the oldest packet `pred` accepts; the caller holds the lock.
template <class Entries, class Pred>
std::optional<Packet> take_first(Entries& entries, Pred& pred) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!pred(it->packet)) continue;
        Packet p = std::move(it->packet);
        entries.erase(it);
        return p;
    }
    return std::nullopt;
}

}  // namespace

template <class Pred>
std::optional<Packet> PacketBuffer::pop_pass(Pred&& pred) {
    std::lock_guard lk(_lock);
    _expire_locked();
    return take_first(_buf, pred);
}

template <class Pred>
std::optional<Packet> PacketBuffer::pop_wait(double timeout, Pred&& pred) {
    if (!(timeout > 0)) return pop_pass(pred);
    // timeout is in seconds: 0.25 puts the deadline 250,000,000 ns ahead.
    const std::int64_t deadline = clock_.now_ns() + static_cast<std::int64_t>(timeout * 1e9);
    if (wait_on_push_) {
        // Same looks as the polling form (one now, one after each push, one at
        // the deadline), without the idle wake-ups.
        std::unique_lock lk(_lock);
        while (true) {
            _expire_locked();
            if (auto p = take_first(_buf, pred)) return p;
            const std::int64_t now = clock_.now_ns();
            if (now >= deadline) return std::nullopt;
            _pushed.wait_for(lk, std::chrono::nanoseconds(deadline - now));
        }
    }
    while (clock_.now_ns() < deadline) {
        if (auto p = pop_pass(pred)) return p;
        pause_(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

std::optional<Packet> PacketBuffer::pop_by_seq_id(std::int64_t seq_id, double timeout) {
    // Stream packets are skipped, so one carrying the same sequence id is never taken as a reply.
    return pop_wait(timeout, [seq_id](const Packet& p) { return p.seq_id == seq_id && p.pkt_type != PKT_STREAM; });
}

std::optional<Packet> PacketBuffer::pop_next_stream(double timeout) {
    return pop_wait(timeout, [](const Packet& p) { return p.pkt_type == PKT_STREAM; });
}

std::vector<std::pair<Packet, double>> PacketBuffer::snapshot() const {
    const std::int64_t now = clock_.now_ns();
    std::lock_guard lk(_lock);
    std::vector<std::pair<Packet, double>> out;
    out.reserve(_buf.size());
    for (const auto& e : _buf) out.emplace_back(e.packet, static_cast<double>(now - e.pushed_ns) / 1e9);
    return out;
}

std::size_t PacketBuffer::size() const {
    std::lock_guard lk(_lock);
    return _buf.size();
}

}  // namespace korvi
