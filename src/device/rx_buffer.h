#pragma once
// The serial thread's receive buffer for one open period: bytes in, frames
// out at each 0x0A, at most RX_BUF_MAX bytes kept (the oldest go first).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "device/protocol.h"

namespace korvi {

inline constexpr std::size_t RX_BUF_MAX = 65536;

class RxBuffer {
public:
    // Appends and then trims to the last RX_BUF_MAX bytes.
    void append(ByteView bytes);
    // The bytes before the next 0x0A, removed together with it (possibly
    // empty: callers skip empty frames); nothing while no 0x0A is held.
    std::optional<Bytes> next_frame();
    // The same without a copy: the view stays valid until the next call of
    // any member.
    std::optional<ByteView> next_frame_view();
    void clear();
    std::size_t size() const { return buf_.size() - head_; }
    ByteView pending() const { return ByteView(buf_).subspan(head_); }

private:
    Bytes buf_;
    std::size_t head_ = 0;  // consumed prefix, compacted lazily
};

}  // namespace korvi
