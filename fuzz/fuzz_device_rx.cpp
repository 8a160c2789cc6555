// The receive path on arbitrary line bytes: frame cutting, V2 decoding,
// packet parsing and the classification of every frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "device/protocol.h"
#include "device/rx_buffer.h"
#include "device/serial_thread.h"

using namespace korvi;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SharedState shared;
    static util::ManualClock clock;
    static PacketBuffer buf(16, clock);
    static TxQueue tx;
    static SerialThread serial(shared, buf, tx, nullptr, SerialThread::Options{{}, &clock, 1.0});

    const ByteView input(data, size);

    // Encoding then decoding any bytes gives them back.
    const Bytes frame = encode_for_tx(input);
    check(frame.back() == PKT_DELIM);
    const auto back = decode_from_rx(ByteView(frame).first(frame.size() - 1));
    check(back && Bytes(input.begin(), input.end()) == *back);

    // The input as line traffic, in reads of varying size as the port gives them.
    RxBuffer rx;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t n = std::min<std::size_t>(size - at, 1 + data[at] % 64);
        rx.append(input.subspan(at, n));
        at += n;
        check(rx.size() <= RX_BUF_MAX);
        while (auto f = rx.next_frame()) {
            check(std::find(f->begin(), f->end(), PKT_DELIM) == f->end());
            if (f->empty()) continue;
            if (auto raw = decode_from_rx(*f)) {
                if (auto pkt = parse_raw_packet(*raw)) check(build_raw_packet(pkt->pkt_type, pkt->seq_id, pkt->payload) == *raw);
            }
            serial._process_frame(*f);
        }
    }
    while (buf.pop_next_stream()) {
    }
    {
        std::lock_guard lk(shared.lock);
        shared.legacy_ascii_pending.reset();  // the render thread would take it
    }
    return 0;
}
