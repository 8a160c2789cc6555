#include "device/serial_thread.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "util/debug.h"
#include "util/text.h"
#include "util/thread_stop.h"
#include "util/thread_name.h"
#include "util/utf8.h"

namespace korvi {

namespace {

inline constexpr util::DebugTag _dbg{"[Serial] "};

// "%04X" without snprintf: this runs for every received packet.
std::string hex4_upper(std::uint16_t v) {
    constexpr const char* digits = util::HEX_DIGITS_UPPER;
    return {digits[(v >> 12) & 0x0F], digits[(v >> 8) & 0x0F], digits[(v >> 4) & 0x0F], digits[v & 0x0F]};
}

}  // namespace

SerialThread::SerialThread(SharedState& shared, PacketBuffer& rx_pkt_buf, TxQueue& tx_queue, KeybindSink* keybinds)
    : SerialThread(shared, rx_pkt_buf, tx_queue, keybinds, Options{}) {}

SerialThread::SerialThread(SharedState& shared, PacketBuffer& rx_pkt_buf, TxQueue& tx_queue, KeybindSink* keybinds, Options options)
    : _shared(shared), _rx_pkt_buf(rx_pkt_buf), _tx_queue(tx_queue), _keybinds(keybinds ? keybinds : &_no_keybinds), options_(std::move(options)) {
    clock_ = options_.clock ? options_.clock : &util::steady_clock();
    if (!options_.opener) options_.opener = system_port_opener();
}

SerialThread::~SerialThread() { stop(5.0); }

void SerialThread::start() {
    if (started_) return;
    started_ = true;
    // Queued frames wake the I/O loop at once instead of at its next poll.
    _tx_queue.set_listener([this] { waker_.notify(); });
    thread_ = std::thread([this] {
        util::name_this_thread("SerialThread");
        run();
    });
}

void SerialThread::stop(double timeout_s) {
    if (!started_) return;
    if (!stop_.exchange(true)) {
        _tx_queue.set_listener({});
        stop_event_.set();
        _port_event.set();
        wake();
    }
    // The thread reads our members to its last line, so it is joined even
    // when it is late (an opener stuck in the driver): never detached.
    util::join_after_stop(thread_, finished_, std::chrono::nanoseconds(util::seconds_to_ns(timeout_s)),
                          _dbg.tag, "SerialThread");
}

void SerialThread::wake() { waker_.notify(); }

std::string SerialThread::read_port_name() {
    std::lock_guard lk(_port_lock);
    return _port_name;
}

bool SerialThread::port_name_is(const std::string& name) {
    std::lock_guard lk(_port_lock);
    return _port_name == name;
}

void SerialThread::set_port(const std::string& port_name) {
    {
        std::lock_guard lk(_port_lock);
        _port_name = port_name;
        _last_open_err_key.clear();
    }
    _port_event.set();
    wake();
}

bool SerialThread::set_baud(std::int64_t baud) {
    bool ok = false;
    {
        std::lock_guard lk(_baud_lock);
        if (_ser && _ser->is_open()) {
            // Each step only after the one before worked; a failure is not
            // reported beyond the result.
            ok = _ser->flush().ok() && _ser->set_baud(baud).ok() && _ser->discard_input().ok();
        }
    }
    _flush_rx.set();
    wake();
    return ok;
}

void SerialThread::send_raw(Bytes data) { _tx_queue.put(std::move(data)); }

void SerialThread::flush_tx(double timeout) {
    // This waits for the I/O thread's real progress in real sleeps, so the
    // deadline is on the real clock too: a test's manual clock never moves here.
    const util::Clock& real = util::steady_clock();
    const std::int64_t deadline = real.now_ns() + static_cast<std::int64_t>(timeout * 1e9);
    while (!_tx_queue.empty()) {
        if (real.now_ns() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool SerialThread::is_connected() const {
    std::lock_guard lk(_baud_lock);
    return _ser && _ser->is_open();
}

void SerialThread::run() {
    try {
        while (!stopping()) {
            const std::string name = read_port_name();
            if (name.empty()) {
                _port_event.clear();
                // stop() sets stop_ before the event, so a stop that raced the clear is seen here;
                // a name set between the read and the clear is seen by the second look.
                if (!stopping() && read_port_name().empty()) _port_event.wait_seconds(SERIAL_NO_PORT_WAIT_S);
                continue;
            }

            auto opened = options_.opener(name, SERIAL_OPEN_BAUD);
            if (!opened.ok()) {
                const std::string& err = opened.error().text;
                _dbg("Cannot open " + name + ": " + err);
                const std::string err_key = name + ":" + err;
                bool report = false;
                {
                    std::lock_guard lk(_port_lock);
                    if (err_key != _last_open_err_key) {
                        _last_open_err_key = err_key;
                        report = true;
                    }
                }
                if (report) {
                    std::lock_guard lk(_shared.lock);
                    _shared.port_open_error = PortOpenError{name, err};
                }
                stop_event_.wait_seconds(SERIAL_NO_PORT_WAIT_S);
                continue;
            }

            std::shared_ptr<SerialPort> ser(std::move(opened.value()));
            _dbg("Opened " + name + " @ 115200");
            // Frames left from before this open were meant for whatever was
            // attached then; writing them here could reach another device.
            _tx_queue.clear();
            // Counted before the port shows as open, so a reader that sees it
            // connected also sees this open's number.
            open_generation_.fetch_add(1);
            {
                std::lock_guard lk(_baud_lock);
                _ser = ser;
            }
            {
                std::lock_guard lk(_shared.lock);
                _shared.port_open = true;
                _shared.baud_rate = SERIAL_OPEN_BAUD;
                _shared.dbg_rx_raw_bytes = 0;
                _shared.dbg_legacy_ctrl = 0;
                _shared.dbg_legacy_ascii = 0;
                _shared.dbg_err_pkts = 0;
                _shared.last_valid_pkt_ns = 0;
                _shared.last_stream_pkt_ns = 0;
            }
            disconnected_event.clear();
            connected_event.set();

            try {
                _io_loop(*ser);
            } catch (...) {
                _dbg("IO loop exception: " + util::current_exception_text());
            }
            _close_and_reset(ser);

            _port_event.clear();
            if (!stopping()) _port_event.wait_seconds(SERIAL_AFTER_CLOSE_WAIT_S);
        }
    } catch (...) {
        _dbg("Thread exception: " + util::current_exception_text());
    }
    finished_.set();
}

void SerialThread::_close_and_reset(const std::shared_ptr<SerialPort>& ser) {
    {
        std::lock_guard lk(_baud_lock);
        try {
            ser->close();
        } catch (...) {
        }
        _ser.reset();
    }
    _dbg("Port closed / disconnected.");
    {
        std::lock_guard lk(_shared.lock);
        _shared.port_open = false;
        _shared.connected = false;
        _shared.connecting = false;
        _shared.normal_mode = false;
        _shared.baud_rate = SERIAL_OPEN_BAUD;
        _shared.last_valid_pkt_ns = 0;
        _shared.last_stream_pkt_ns = 0;
    }
    connected_event.clear();
    disconnected_event.set();
    try {
        _keybinds->release_all();
    } catch (...) {
        _dbg("Key release failed: " + util::current_exception_text());
    }
}

void SerialThread::_io_loop(SerialPort& ser) {
    RxBuffer rx_raw;
    const std::string opened_name = ser.name();
    const auto write_timeout = std::chrono::nanoseconds(util::seconds_to_ns(options_.write_timeout_s));
    std::vector<std::uint8_t> chunk(SERIAL_READ_MAX);

    while (!stopping()) {
        if (_flush_rx.is_set()) {
            _flush_rx.clear();
            rx_raw.clear();
        }
        if (!port_name_is(opened_name)) return;

        // One non-blocking read of up to 4096 bytes does what "ask how many are
        // waiting, then read that many" does, with one system call less per pass.
        auto got = ser.read(chunk);
        if (!got.ok()) return;
        const std::size_t count = got.value();
        if (count > 0) {
            const ByteView data(chunk.data(), count);
            rx_raw.append(data);
            std::lock_guard lk(_shared.lock);
            _shared.dbg_rx_raw_bytes += static_cast<std::int64_t>(data.size());
            const auto keep = data.first(std::min(data.size(), SERIAL_LAST_RX_KEEP));
            _shared.dbg_last_rx.assign(keep.begin(), keep.end());
        }

        while (auto frame = _tx_queue.get_nowait()) {
            // A write that fails or times out ends the open period; the frame is lost.
            if (!ser.write_all(*frame, write_timeout).ok()) return;
        }

        while (auto frame = rx_raw.next_frame_view()) {
            if (frame->empty()) continue;
            try {
                _process_frame(*frame);
            } catch (...) {
                // One bad frame (or a failing key-binding callback) must not cost the connection.
                frame_errors_.fetch_add(1);
                _dbg("Frame processing exception: " + util::current_exception_text());
            }
        }

        // A full read may have left more behind: go straight on.
        if (count == SERIAL_READ_MAX) continue;
        // Instead of a fixed 0.1 ms sleep, wait for input or for any request
        // (queued frame, port change, flush, stop); each one wakes this at once.
        auto woke = ser.wait_readable(std::chrono::nanoseconds(util::seconds_to_ns(SERIAL_IDLE_WAIT_S)), waker_);
        if (woke.ok() && woke.value() == WaitResult::woken) waker_.drain();
        if (!woke.ok()) {
            // A hang-up may leave bytes behind; the next pass reads them and
            // bytes_waiting()/read() report the loss.
            if (auto left = ser.bytes_waiting(); !left.ok() || left.value() == 0) return;
        }
    }
}

void SerialThread::_apply_legacy_ctrl(const std::string& ctrl_type, const PacketList& pkt_list) {
    {
        std::lock_guard lk(_shared.lock);
        _shared.dbg_legacy_ctrl += 1;
        if (_shared.normal_mode && _shared.device_supports_cmds) {
            _shared.unexpected_legacy_pkt = true;
            return;
        }
        _shared.ctrl_type = ctrl_type;
        _shared.ctrl_packet = pkt_list;
        _shared.ctrl_timestamp = now_ns();
        _shared.legacy_ascii_live = false;
        _shared.last_valid_pkt_ns = now_ns();
        _shared.valid_pkt_count += 1;
        _shared.last_stream_pkt_ns = now_ns();
    }
    _keybinds->update(ctrl_type, pkt_list);
}

void SerialThread::_process_frame(ByteView frame) {
    if (auto ctrl_type = detect_legacy_ctrl(frame)) {
        _apply_legacy_ctrl(*ctrl_type, legacy_ctrl_to_list(frame));
        return;
    }
    if (detect_legacy_wii_packet(frame)) {
        if (auto parsed = legacy_wii_to_type_and_list(frame)) {
            _apply_legacy_ctrl(parsed->first, parsed->second);
            return;
        }
    }
    if (detect_legacy_ascii(frame)) {
        const std::string_view raw_text(reinterpret_cast<const char*>(frame.data()), frame.size());
        const std::string text = util::utf8_sanitize(raw_text) + "\n";
        std::lock_guard lk(_shared.lock);
        _shared.dbg_legacy_ascii += 1;
        if (_shared.normal_mode && _shared.device_supports_cmds) {
            _shared.unexpected_legacy_pkt = true;
            return;
        }
        _shared.append_legacy_ascii_locked(text);
        _shared.legacy_ascii_live = true;
        _shared.last_valid_pkt_ns = now_ns();
        _shared.valid_pkt_count += 1;
        _shared.last_stream_pkt_ns = now_ns();
        return;
    }

    if (auto raw = decode_from_rx(frame)) {
        if (auto pkt = parse_raw_packet(*raw)) {
            const std::uint8_t type = pkt->pkt_type;
            const std::uint16_t seq = pkt->seq_id;
            const std::size_t pay_len = pkt->payload.size();
            std::string resp_line;
            if (type == PKT_RESP && util::debug_enabled())
                resp_line = "Received RESP seq=" + hex4_upper(seq) + " pay=" + util::bytes_repr(pkt->payload);
            // Built before taking the lock, in one buffer instead of a chain of temporaries.
            std::string last_v2;
            last_v2.reserve(48);
            last_v2.append("ok enc=").append(std::to_string(frame.size())).append(" raw=").append(std::to_string(raw->size()));
            last_v2.append(" seq=").append(hex4_upper(seq)).append(" pay=").append(std::to_string(pay_len));
            // Counted before the packet is handed over: a reader woken by it
            // (the reply that ends a flash) must find it counted already, or
            // it would pass for a frame that came after.
            {
                std::lock_guard lk(_shared.lock);
                _shared.dbg_cmd_recv += 1;
                _shared.legacy_ascii_live = false;
                _shared.last_valid_pkt_ns = now_ns();
                _shared.valid_pkt_count += 1;
                if (type == PKT_STREAM) _shared.last_stream_pkt_ns = now_ns();
                _shared.dbg_last_v2.swap(last_v2);
            }
            _rx_pkt_buf.push(std::move(*pkt));
            if (!resp_line.empty()) _dbg(resp_line);
            return;
        }
        std::lock_guard lk(_shared.lock);
        _shared.dbg_last_v2 = "parse_fail enc=" + std::to_string(frame.size()) + " raw=" + std::to_string(raw->size());
    } else {
        std::lock_guard lk(_shared.lock);
        _shared.dbg_last_v2 = "decode_fail enc_len=" + std::to_string(frame.size());
    }

    if (util::debug_enabled()) _dbg("Unrecognized frame: " + util::hex_text(frame));
    std::lock_guard lk(_shared.lock);
    _shared.dbg_err_pkts += 1;
}

}  // namespace korvi
