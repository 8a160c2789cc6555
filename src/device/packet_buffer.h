#pragma once
// Hand-over point for received packets: the serial thread pushes every valid
// packet, the logic thread and workers take replies by sequence id and stream
// packets oldest first. Entries nobody takes within 0.5 s are dropped by the
// next push or pop; a full buffer evicts its oldest entry.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "device/protocol.h"
#include "util/clock.h"

namespace korvi {

inline constexpr double SLOT_TIMEOUT_S = 0.5;
inline constexpr std::int64_t SLOT_TIMEOUT_NS = static_cast<std::int64_t>(SLOT_TIMEOUT_S * 1'000'000'000);

class PacketBuffer {
public:
    // The pause between two looks of a waiting pop (1 ms); tests pass one that
    // advances their ManualClock instead of sleeping.
    using Pause = std::function<void(std::chrono::nanoseconds)>;

    explicit PacketBuffer(std::size_t maxlen = 16, const util::Clock& clock = util::steady_clock(), Pause pause = {});

    void push(Packet packet);

    // Oldest non-stream packet with this sequence id. timeout <= 0: one look, no pause.
    std::optional<Packet> pop_by_seq_id(std::int64_t seq_id, double timeout);
    // Oldest stream packet.
    std::optional<Packet> pop_next_stream(double timeout = 0.0);

    // Every entry with its age in seconds, oldest first; expires nothing.
    std::vector<std::pair<Packet, double>> snapshot() const;
    // Entries held, including ones the next push or pop will drop.
    std::size_t size() const;

private:
    struct Entry {
        Packet packet;
        std::int64_t pushed_ns;
    };

    void _expire_locked();
    template <class Pred>
    std::optional<Packet> pop_pass(Pred&& pred);
    template <class Pred>
    std::optional<Packet> pop_wait(double timeout, Pred&& pred);

    const util::Clock& clock_;
    Pause pause_;
    // Without an injected pause a waiting pop sleeps on _pushed until a push
    // or its deadline, instead of waking every millisecond to look.
    bool wait_on_push_ = false;
    std::condition_variable _pushed;
    std::size_t _maxlen;
    mutable std::mutex _lock;  // guards _buf only; never held while pausing
    std::deque<Entry> _buf;
};

}  // namespace korvi
