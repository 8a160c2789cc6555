#pragma once
// A scripted adapter device on the master side of a pseudo-terminal.
//
// The program under test opens port_name() like any serial port (a symlink to
// the pty slave, stable across unplug()/replug()). The fake reads the V2
// frames that arrive, records each command, and runs the handler registered
// for its command name; handlers answer with reply()/ack()/nack() (same
// sequence id) or anything else. It can stream packets on its own, send
// legacy frames and raw bytes, pace its output at a baud rate so that tests
// and benchmarks see real line timing, and "unplug" (close the master).
//
// The wire codec here (fakewire) is written apart from device/protocol, so a
// fault in one shows up against the other; both are checked against the same
// golden frames.
//
// Threads: one reader (runs handlers, with no lock of the fake held) and one
// writer (pacing). Every public method is thread-safe and may be called from
// handlers.
//
// Typical use:
//   FakeDevice dev;
//   dev.ack_on(CMD_SET_STREAM_V2);
//   dev.reply_on(CMD_GET_DEVICE, "Adapter X");
//   dev.on(CMD_SET_BAUD, [](FakeDevice& d, const FakeCommand& c) { d.ack(c); });
//   serial.set_port(dev.port_name());
//   dev.wait_for_commands(1, 5.0, CMD_GET_DEVICE);
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/protocol.h"

namespace korvi::testing {

namespace fakewire {
// CRC-16/CCITT-FALSE, table-driven (the product computes it bit by bit).
std::uint16_t crc16(ByteView data);
// The complete V2 frame of one packet, delimiter included.
Bytes frame(std::uint8_t pkt_type, std::uint16_t seq_id, ByteView payload);
// A V2 frame without its delimiter -> packet, or nothing when anything is off.
std::optional<Packet> unframe(ByteView frame);
}  // namespace fakewire

// One command as the fake received it.
struct FakeCommand {
    std::uint16_t seq_id = 0;
    std::string name;  // the longest known command name that opens the payload; "" if none
    Bytes params;      // payload after the name
    Bytes payload;     // the whole payload
    std::uint8_t pkt_type = PKT_CMD;
};

class FakeDevice {
public:
    struct Options {
        std::optional<std::int64_t> pace_baud;  // none: write as fast as the pty takes it
        bool ack_unknown = false;               // ACK commands that have no handler
        // Bytes per write while paced: 0 gives about 1 ms of line time per
        // write (a UART bridge); SIZE_MAX writes each unit whole once its last
        // byte would have left the line (a USB CDC device sending whole frames).
        std::size_t pace_chunk_bytes = 0;
    };
    using Handler = std::function<void(FakeDevice&, const FakeCommand&)>;
    // Gives the n-th (0-based) stream payload.
    using StreamSource = std::function<Bytes(std::uint64_t n)>;

    FakeDevice();
    explicit FakeDevice(Options options);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // The path to open; the same across unplug()/replug().
    const std::string& port_name() const { return link_path_; }
    // The pty slave currently behind port_name().
    std::string slave_path() const;

    // ---- Scripting (handlers run on the reader thread) ----
    void on(std::string_view cmd_name, Handler handler);  // replaces an earlier one
    void on_any(Handler handler);                         // commands without their own handler
    void ack_on(std::string_view cmd_name);
    void reply_on(std::string_view cmd_name, std::string_view text);
    void reply_on(std::string_view cmd_name, Bytes payload);
    void ignore(std::string_view cmd_name);  // record, answer nothing
    // Names that FakeCommand::name is matched against; the protocol's command
    // names and "MenuScroll" are known from the start.
    void add_command_name(std::string_view cmd_name);

    // ---- Sending (queued to the writer, in call order) ----
    void reply(const FakeCommand& cmd, ByteView payload);
    void reply(const FakeCommand& cmd, std::string_view text);
    void ack(const FakeCommand& cmd);                               // "OK:" + name
    void nack(const FakeCommand& cmd, std::string_view prefix = "?:");
    void send_packet(std::uint8_t pkt_type, std::uint16_t seq_id, ByteView payload);
    void send_stream(ByteView payload, std::uint16_t seq_id = 0);
    void send_legacy_ctrl(const PacketList& list);  // "1" -> 0x31, else 0x00, then 0x0A
    void send_legacy_ascii(std::string_view text);  // text, CR, LF
    void send_line(ByteView bytes);                 // bytes, then 0x0A
    void send_bytes(ByteView bytes);                // exactly these bytes

    // Streams payloads on its own until stop_stream(): every `interval_s`, or
    // back to back when none (at line rate when paced).
    void start_stream(StreamSource source, std::optional<double> interval_s = std::nullopt);
    void stop_stream();

    void set_pace_baud(std::optional<std::int64_t> baud);
    // Called on the writer thread with the steady-clock time just after the last
    // byte of each send_*/reply unit reached the pty.
    void set_write_observer(std::function<void(std::int64_t ns)> observer);
    // Waits until everything queued has been written.
    bool wait_written(double timeout_s);

    // ---- Unplug ----
    // Closes the master (the port sees a hang-up) and removes the device node
    // behind port_name(); queued output is dropped.
    void unplug();
    // A fresh pty behind the same port_name().
    void replug();
    bool plugged() const;

    // ---- Observation ----
    std::vector<FakeCommand> commands() const;
    std::size_t command_count(std::string_view cmd_name = {}) const;
    // Waits (real time) until at least n commands (of that name, if given) arrived.
    bool wait_for_commands(std::size_t n, double timeout_s, std::string_view cmd_name = {}) const;
    void clear_commands();
    std::uint64_t bad_frames() const { return bad_frames_.load(); }
    std::uint64_t bytes_received() const { return bytes_received_.load(); }

private:
    struct Unit {
        Bytes bytes;
    };

    void open_pty();
    void close_pty();
    void reader_main();
    void writer_main();
    void stream_main();
    void enqueue(Bytes bytes);
    void handle_frame(ByteView frame);
    std::string match_name(ByteView payload) const;

    Options options_;
    std::string dir_;
    std::string link_path_;

    mutable std::mutex mu_;  // guards everything below that is not atomic
    mutable std::condition_variable cv_;
    int master_fd_ = -1;
    int slave_fd_ = -1;
    std::string slave_path_;
    std::map<std::string, Handler, std::less<>> handlers_;
    Handler fallback_;
    std::vector<std::string> names_;
    std::vector<FakeCommand> commands_;
    std::deque<Unit> out_;
    bool writing_ = false;
    std::optional<std::int64_t> pace_baud_;
    std::function<void(std::int64_t)> write_observer_;
    StreamSource stream_source_;
    std::optional<double> stream_interval_;
    bool streaming_ = false;
    std::uint64_t generation_ = 0;  // bumped by unplug/replug so threads drop a closed fd

    std::atomic<bool> quit_{false};
    std::atomic<std::uint64_t> bad_frames_{0};
    std::atomic<std::uint64_t> bytes_received_{0};
    int wake_pipe_[2] = {-1, -1};
    std::thread reader_;
    std::thread writer_;
    std::thread streamer_;
};

}  // namespace korvi::testing
