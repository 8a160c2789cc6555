#include "device/rx_buffer.h"

#include <algorithm>

namespace korvi {

void RxBuffer::append(ByteView bytes) {
    // Compact once the consumed prefix dominates, so appends stay amortised O(n).
    if (head_ > 0 && head_ >= buf_.size() / 2) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    if (size() > RX_BUF_MAX) head_ = buf_.size() - RX_BUF_MAX;
}

std::optional<ByteView> RxBuffer::next_frame_view() {
    // Emptied here rather than right after the last frame went out, so the
    // view handed out by the previous call stayed valid until now.
    if (head_ == buf_.size()) clear();
    const auto begin = buf_.begin() + static_cast<std::ptrdiff_t>(head_);
    const auto delim = std::find(begin, buf_.end(), PKT_DELIM);
    if (delim == buf_.end()) return std::nullopt;
    const ByteView frame(buf_.data() + head_, static_cast<std::size_t>(delim - begin));
    head_ = static_cast<std::size_t>(delim - buf_.begin()) + 1;
    return frame;
}

std::optional<Bytes> RxBuffer::next_frame() {
    const auto view = next_frame_view();
    if (!view) return std::nullopt;
    return Bytes(view->begin(), view->end());
}

void RxBuffer::clear() {
    buf_.clear();
    head_ = 0;
}

}  // namespace korvi
