#pragma once
// The serial I/O thread: the only code that opens, reads, writes and closes
// the port. It opens the selected port at 115200 baud (again after a loss),
// writes queued frames, cuts received bytes into frames at 0x0A, classifies
// each frame (legacy controller, legacy Wii, legacy ASCII, V2 packet) and
// hands the results to SharedState, the PacketBuffer and the key bindings.
//
// Locks: `_port_lock` guards the selected name and the last reported open
// error; `_baud_lock` guards `_ser` and every use of the port by other
// threads (set_baud). The thread never holds two locks at once and calls the
// key bindings with no lock held.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/shared_state.h"
#include "device/keybind_sink.h"
#include "device/packet_buffer.h"
#include "device/protocol.h"
#include "device/rx_buffer.h"
#include "device/serial_port.h"
#include "util/clock.h"
#include "util/event.h"
#include "util/queue.h"

namespace korvi {

inline constexpr std::int64_t SERIAL_OPEN_BAUD = 115200;
inline constexpr std::size_t SERIAL_READ_MAX = 4096;      // bytes read per pass
inline constexpr std::size_t SERIAL_LAST_RX_KEEP = 64;    // bytes of a chunk kept in dbg_last_rx
inline constexpr double SERIAL_NO_PORT_WAIT_S = 0.5;      // also the sleep after a failed open
inline constexpr double SERIAL_AFTER_CLOSE_WAIT_S = 1.0;
// A 1 kB flash page takes about 90 ms at 115200 baud; a write stuck far
// beyond that means the device stopped reading.
inline constexpr double SERIAL_WRITE_TIMEOUT_S = 1.0;
// Longest idle wait of a pass; every request that matters wakes it earlier.
inline constexpr double SERIAL_IDLE_WAIT_S = 0.25;

using TxQueue = util::Queue<Bytes>;

class SerialThread {
public:
    struct Options {
        PortOpener opener;  // empty: the platform backend
        const util::Clock* clock = nullptr;  // null: the steady clock
        double write_timeout_s = SERIAL_WRITE_TIMEOUT_S;
    };

    // Does not start the thread. `keybinds` may be null.
    SerialThread(SharedState& shared, PacketBuffer& rx_pkt_buf, TxQueue& tx_queue, KeybindSink* keybinds = nullptr);
    SerialThread(SharedState& shared, PacketBuffer& rx_pkt_buf, TxQueue& tx_queue, KeybindSink* keybinds, Options options);
    ~SerialThread();  // stop(5.0)

    SerialThread(const SerialThread&) = delete;
    SerialThread& operator=(const SerialThread&) = delete;

    // Starts the thread named "SerialThread"; once. It becomes the transmit
    // queue's listener (a queue has one), so queued frames wake it at once.
    void start();
    // Ends the thread: closes the port and waits for the thread to finish; past
    // `timeout_s` it logs that the thread is late and goes on waiting (the
    // thread uses this object to the end). Idempotent.
    void stop(double timeout_s = 1.0);

    // Selects a port ("" deselects); re-arms the open-error report.
    void set_port(const std::string& port_name);
    // Drains output, changes the rate and discards input of the open port, then
    // asks the I/O loop to empty its receive buffer. True when all three steps
    // worked on an open port; callers record a new rate only then.
    bool set_baud(std::int64_t baud);
    // Queues one encoded frame; returns at once.
    void send_raw(Bytes data);
    // Waits until the I/O loop has taken every queued frame or the time-out
    // passes, in real time whatever clock the options give.
    void flush_tx(double timeout = 1.0);
    bool is_connected() const;

    util::Event connected_event;     // set while a port is open
    util::Event disconnected_event;  // set after a close, cleared on the next open

    // Frames whose processing raised an error (caught; the port stays open).
    std::int64_t frame_errors() const { return frame_errors_.load(); }
    // Goes up by one on every successful open: lets the logic thread notice a
    // port switched while it was busy, when both ports look "connected".
    std::uint64_t open_generation() const { return open_generation_.load(); }

    // The thread body and its parts; public so that tests can drive them.
    void run();
    void _process_frame(ByteView frame);

private:
    void _io_loop(SerialPort& ser);
    void _apply_legacy_ctrl(const std::string& ctrl_type, const PacketList& pkt_list);
    void _close_and_reset(const std::shared_ptr<SerialPort>& ser);
    std::string read_port_name();
    bool port_name_is(const std::string& name);  // without copying the name
    bool stopping() const { return stop_.load(); }
    void wake();
    std::int64_t now_ns() const { return clock_->now_ns(); }

    SharedState& _shared;
    PacketBuffer& _rx_pkt_buf;
    TxQueue& _tx_queue;
    NullKeybindSink _no_keybinds;
    KeybindSink* _keybinds;  // never null: _no_keybinds when none is wired
    Options options_;
    const util::Clock* clock_;

    std::mutex _port_lock;  // guards _port_name and _last_open_err_key
    std::string _port_name;
    std::string _last_open_err_key;
    util::Event _port_event;

    mutable std::mutex _baud_lock;  // guards _ser
    std::shared_ptr<SerialPort> _ser;

    util::Event _flush_rx;
    PortWaker waker_;
    std::atomic<bool> stop_{false};
    util::Event stop_event_;  // cuts the sleep after a failed open short, at stop only
    std::atomic<std::int64_t> frame_errors_{0};
    std::atomic<std::uint64_t> open_generation_{0};
    util::Event finished_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace korvi
