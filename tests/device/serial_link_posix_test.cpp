// End-to-end tests of the port backend and the serial thread over a pty.
// These run the real thread, so they wait on events with wide margins.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/serial_thread.h"
#include "support/fake_device.h"
#include "support/recording_keybinds.h"

namespace korvi {
namespace {

using testing::FakeDevice;
using testing::RecordingKeybinds;
namespace fakewire = testing::fakewire;

// Used as the limit for every wait on the real thread or the fake device: eventually,
// wait_seconds, wait_written, pop_by_seq_id and pop_next_stream.
constexpr double kWait = 5.0;  // generous: CI may have two busy cores

// Polls a condition on SharedState (under its lock) until it holds or the time is up.
template <class Pred>
bool eventually(SharedState& s, Pred pred, double seconds = kWait) {
    // The deadline is fixed once; the predicate is then rechecked every 2 ms until it holds or the
    // deadline passes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        {
            // The lock is held only for the check and released before sleeping, so the serial
            // thread can update SharedState between polls.
            std::lock_guard lk(s.lock);
            if (pred(s)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Returns false on timeout; callers wrap it in EXPECT_TRUE so a condition that never holds
    // fails the test instead of hanging it.
    return false;
}

// ---- the fake's own codec against the golden frames and the product's codec ----

TEST(FakeWire, MatchesGoldenFrames) {
    const Bytes get_device = {0x02, 0xE1, 0x02, 0x09, 0x01, 0x0E, 0x01, 0x47, 0x65, 0x74, 0x44,
                              0x65, 0x76, 0x69, 0x63, 0x65, 0xB2, 0x93, 0xEC, 0x0A};
    const Bytes ack = {0x02, 0xE1, 0x03, 0x0C, 0x01, 0x11, 0x01, 0x4F, 0x4B, 0x3A, 0x47, 0x65,
                       0x74, 0x44, 0x65, 0x76, 0x69, 0x63, 0x65, 0xEE, 0xF9, 0xEC, 0x0A};
    const Bytes get_version = {0x02, 0xE1, 0x02, 0x00, 0x01, 0x0F, 0x02, 0x47, 0x65, 0x74, 0x56,
                               0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0xE9, 0x30, 0xEC, 0x0A};
    // The fake's encoder must reproduce the golden frames byte for byte from type, sequence id and
    // payload.
    EXPECT_EQ(fakewire::frame(PKT_CMD, 1, as_bytes("GetDevice")), get_device);
    EXPECT_EQ(fakewire::frame(PKT_RESP, 1, as_bytes("OK:GetDevice")), ack);
    EXPECT_EQ(fakewire::frame(PKT_CMD, 2, as_bytes("GetVersion")), get_version);
    // unframe takes the frame without its last byte, the delimiter, hence size() - 1; it must give
    // back the same type, sequence id and payload.
    EXPECT_EQ(fakewire::unframe(ByteView(ack).first(ack.size() - 1)), (Packet{PKT_RESP, 1, to_bytes("OK:GetDevice")}));
    // The checksum routine is checked against the fixed value it yields for the ASCII digits
    // "123456789".
    EXPECT_EQ(fakewire::crc16(as_bytes("123456789")), 0x29B1);
}

TEST(FakeWire, AgreesWithTheProductCodec) {
    // A fixed seed and a linear congruential step make every run test the same 300 cases; the
    // uint32_t arithmetic wraps, so no explicit modulus is needed.
    std::uint32_t seed = 12345;
    auto rnd = [&] { return seed = seed * 1103515245 + 12345; };
    for (int round = 0; round < 300; ++round) {
        // Payload length comes from the middle bits and ranges from 0 to 1199 bytes.
        Bytes payload((rnd() >> 8) % 1200);
        const bool sparse = round % 3 == 0;
        // Every third round uses only 0x41 and, about one byte in eight, 0x0A, so the codecs see
        // many payload bytes equal to the frame delimiter.
        for (auto& b : payload) b = sparse ? ((rnd() >> 16) % 8 == 0 ? 0x0A : 0x41) : static_cast<std::uint8_t>(rnd() >> 16);
        if (round % 7 == 0) std::fill(payload.begin(), payload.end(), 0x55);  // long runs: full COBS blocks
        // Type cycles through 0, 1 and 2, and the sequence id takes the low 16 bits of the next
        // random value.
        const auto type = static_cast<std::uint8_t>(round % 3);
        const auto seq = static_cast<std::uint16_t>(rnd());
        // The product path is build_raw_packet followed by encode_for_tx; matching the fake's
        // frame and decoding back through the fake's unframe shows that both codecs agree in both
        // directions.
        const Bytes ours = encode_for_tx(build_raw_packet(type, seq, payload));
        // The payload size is streamed into the failure message so that a failing case can be
        // identified.
        ASSERT_EQ(ours, fakewire::frame(type, seq, payload)) << payload.size();
        ASSERT_EQ(fakewire::unframe(ByteView(ours).first(ours.size() - 1)), (Packet{type, seq, payload}));
    }
}

// ---- the termios backend ----

TEST(PosixPort, OpenFailureCarriesTheReason) {
    // The path cannot exist; the error text must carry both the path and the errno description.
    auto r = open_serial_port("/nonexistent/ttyKORVI", 115200);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text.find("/nonexistent/ttyKORVI"), std::string::npos);
    EXPECT_NE(r.error().text.find("No such file or directory (errno 2)"), std::string::npos) << r.error().text;
    // /dev/null can be opened but must still be rejected, with a message saying it is not a
    // terminal.
    auto not_tty = open_serial_port("/dev/null", 115200);
    ASSERT_FALSE(not_tty.ok());
    EXPECT_NE(not_tty.error().text.find("not a terminal"), std::string::npos);
}

TEST(PosixPort, RawPtyRoundTripAndBaudRates) {
    FakeDevice dev;
    // The backend opens the fake device through its port name, as it would a real port.
    auto r = open_serial_port(dev.port_name(), 115200);
    ASSERT_TRUE(r.ok()) << r.error().text;
    auto& port = *r.value();
    EXPECT_TRUE(port.set_baud(1000000).ok());  // no POSIX B constant: termios2
    EXPECT_TRUE(port.set_baud(115200).ok());
    // A zero baud rate must be refused rather than applied.
    EXPECT_FALSE(port.set_baud(0).ok());
    EXPECT_TRUE(port.flush().ok());
    EXPECT_TRUE(port.discard_input().ok());

    // Every byte value passes untranslated (CR, LF, XON/XOFF, DEL, NUL).
    Bytes all(256);
    // All 256 byte values, so any input translation by the line discipline would show as a
    // mismatch.
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    dev.send_bytes(all);
    // Reading starts only once the fake reports its write done, within kWait.
    ASSERT_TRUE(dev.wait_written(kWait));
    PortWaker waker;
    Bytes got;
    std::uint8_t buf[512];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The bytes may arrive in several chunks, so reads repeat until all 256 are in or 5 s pass;
    // each wait is capped at 100 ms so the deadline is rechecked.
    while (got.size() < all.size() && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(port.wait_readable(std::chrono::milliseconds(100), waker).ok());
        auto n = port.read(buf);
        ASSERT_TRUE(n.ok());
        got.insert(got.end(), buf, buf + n.value());
    }
    EXPECT_EQ(got, all);

    // With no data pending, read returns 0 at once instead of blocking.
    auto none = port.read(buf);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), 0u);  // never waits

    // A pending notify makes the next wait_readable return woken rather than waiting its full 5 s;
    // drain is called afterwards so the notification is consumed before the unplug check.
    waker.notify();
    auto woke = port.wait_readable(std::chrono::seconds(5), waker);
    ASSERT_TRUE(woke.ok());
    EXPECT_EQ(woke.value(), WaitResult::woken);
    waker.drain();

    // After unplugging, waiting must end in an error rather than a timeout; this is how a lost
    // device shows up.
    dev.unplug();
    auto lost = port.wait_readable(std::chrono::seconds(5), waker);
    EXPECT_FALSE(lost.ok());
    // After close, is_open must report false.
    port.close();
    EXPECT_FALSE(port.is_open());
}

// Root gets past TIOCEXCL, so only the lock keeps a second program off the port.
TEST(PosixPort, ASecondOpenerIsRefusedUntilTheFirstCloses) {
    int master = -1, slave = -1;
    // openpty yields a master and slave pair; ttyname of the slave is the path the backend opens.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string path = ttyname(slave);
    auto first = open_serial_port(path, 115200);
    ASSERT_TRUE(first.ok()) << first.error().text;
    auto second = open_serial_port(path, 115200);
    // While the first handle is open, a second open of the same path fails with "in use"; closing
    // the first makes the path openable again.
    ASSERT_FALSE(second.ok());
    EXPECT_NE(second.error().text.find("in use"), std::string::npos) << second.error().text;
    first.value()->close();
    auto again = open_serial_port(path, 115200);
    EXPECT_TRUE(again.ok()) << again.error().text;
    // The test owns both pty descriptors and closes them itself.
    close(master);
    close(slave);
}

TEST(PosixPort, ClosingHangsUpTheLine) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios tio {};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    // HUPCL is cleared beforehand, so finding it set afterwards proves that open_serial_port set
    // it itself.
    tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &tio), 0);
    auto r = open_serial_port(ttyname(slave), 115200);
    ASSERT_TRUE(r.ok()) << r.error().text;
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    // With HUPCL set, the line is hung up when the last descriptor closes.
    EXPECT_TRUE(tio.c_cflag & HUPCL);
    close(master);
    close(slave);
}

TEST(PosixPort, WriteToAPeerThatNeverReadsTimesOut) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string path = ttyname(slave);
    auto r = open_serial_port(path, 115200);
    ASSERT_TRUE(r.ok()) << r.error().text;
    // 4 MiB with nobody reading the master, so writing stalls once the pty buffer is full.
    const Bytes big(4 << 20, 0x55);  // far more than any pty buffer
    const auto start = std::chrono::steady_clock::now();
    // The 200 ms limit must turn the stall into a "timed out" error, and the call must return well
    // within 5 s instead of blocking.
    auto w = r.value()->write_all(big, std::chrono::milliseconds(200));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(w.ok());
    EXPECT_NE(w.error().text.find("timed out"), std::string::npos) << w.error().text;
    EXPECT_LT(took, std::chrono::seconds(5));
    r.value()->close();
    close(master);
    close(slave);
}

// ---- the serial thread end to end ----

struct Link : ::testing::Test {
    // SerialThread reads and updates shared, pushes decoded packets into buf, takes outgoing
    // frames from tx and reports key events to keys. serial is declared last, so it is destroyed
    // first, before the objects it references.
    SharedState shared;
    PacketBuffer buf{16};
    TxQueue tx;
    RecordingKeybinds keys;
    FakeDevice dev;
    SerialThread serial{shared, buf, tx, &keys};

    // The thread runs for the whole test and is stopped in TearDown, before the fake device is
    // destroyed.
    void SetUp() override { serial.start(); }
    void TearDown() override { serial.stop(); }
    void connect() {
        // connected_event is set once the port has opened; connect() fails the test if that takes
        // longer than kWait.
        serial.set_port(dev.port_name());
        ASSERT_TRUE(serial.connected_event.wait_seconds(kWait));
    }
};

TEST_F(Link, OpenReceiveReplyUnplugReopen) {
    // Before any port is chosen, neither event is set.
    EXPECT_FALSE(serial.connected_event.is_set());
    EXPECT_FALSE(serial.disconnected_event.is_set());
    connect();
    EXPECT_TRUE(serial.is_connected());
    {
        std::lock_guard lk(shared.lock);
        EXPECT_TRUE(shared.port_open);
        // The port opens at 115200 by default.
        EXPECT_EQ(shared.baud_rate, 115200);
    }

    // A command and its reply, matched by sequence id.
    dev.reply_on(CMD_GET_DEVICE, "Adapter One");
    serial.send_raw(build_cmd_frame(41, CMD_GET_DEVICE));
    // The reply is found by its sequence id 41, which ties it to the command sent just before.
    const auto reply = buf.pop_by_seq_id(41, kWait);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, to_bytes("Adapter One"));
    const auto cmds = dev.commands();
    // The fake decoded exactly one command, with the name and sequence id that were sent, so the
    // frame crossed the link intact.
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].name, "GetDevice");
    EXPECT_EQ(cmds[0].seq_id, 41);

    // A stream packet, split across writes, and a legacy frame.
    const Bytes frame = fakewire::frame(PKT_STREAM, 0, as_bytes("stream!"));
    // The first 5 bytes are written on their own, so the thread must keep the partial frame in its
    // receive buffer across reads.
    dev.send_bytes(ByteView(frame).first(5));
    ASSERT_TRUE(dev.wait_written(kWait));
    dev.send_bytes(ByteView(frame).subspan(5));
    const auto streamed = buf.pop_next_stream(kWait);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->payload, to_bytes("stream!"));
    // A legacy frame of 32 '1' characters; its result is visible only as ctrl_type in SharedState,
    // so the test polls for it.
    dev.send_legacy_ctrl(PacketList(32, '1'));
    EXPECT_TRUE(eventually(shared, [](SharedState& s) { return s.ctrl_type == "n64"; }));

    // Unplug: the port closes and the connection fields are reset.
    {
        // These fields are set by hand so that the reset on unplug can be seen.
        std::lock_guard lk(shared.lock);
        shared.connected = shared.normal_mode = true;
        shared.baud_rate = 1000000;
    }
    dev.unplug();
    ASSERT_TRUE(serial.disconnected_event.wait_seconds(kWait));
    EXPECT_TRUE(eventually(shared, [](SharedState& s) { return !s.port_open; }));
    {
        std::lock_guard lk(shared.lock);
        EXPECT_FALSE(shared.connected);
        EXPECT_FALSE(shared.normal_mode);
        // Baud returns to the default of 115200 and both packet timestamps return to zero.
        EXPECT_EQ(shared.baud_rate, 115200);
        EXPECT_EQ(shared.last_valid_pkt_ns, 0);
        EXPECT_EQ(shared.last_stream_pkt_ns, 0);
        EXPECT_EQ(shared.ctrl_type, "n64");  // controller fields are kept
    }
    // The key release comes asynchronously after the disconnect, so this polls for up to about 1
    // s; exactly one release is expected.
    for (int i = 0; i < 100 && keys.releases() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(keys.releases(), 1);
    EXPECT_FALSE(serial.connected_event.is_set());

    // Plugged in again behind the same name: reopened on its own.
    dev.replug();
    // No new set_port call is made: the thread keeps retrying the selected name and reopens it by
    // itself.
    ASSERT_TRUE(serial.connected_event.wait_seconds(kWait));
    dev.send_stream(as_bytes("again"));
    const auto again = buf.pop_next_stream(kWait);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, to_bytes("again"));
}

TEST_F(Link, FramesQueuedBeforeTheOpenAreDropped) {
    // Queued while no port is open; the device must never see this frame, so only HasMenu is
    // recorded.
    serial.send_raw(build_cmd_frame(1, "RequestBootloader", as_bytes("V1.0.0")));
    connect();
    dev.ack_on(CMD_HAS_MENU);
    serial.send_raw(build_cmd_frame(2, CMD_HAS_MENU));
    // Waiting for the reply to sequence id 2 ensures the device has handled everything sent after
    // the open before the commands are counted.
    ASSERT_TRUE(buf.pop_by_seq_id(2, kWait));
    const auto cmds = dev.commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].name, "HasMenu");
}

TEST_F(Link, AFailingFrameDoesNotCloseThePort) {
    // Every key update throws, so handling the legacy frame fails inside the thread.
    keys.on_update = [] { throw std::runtime_error("key injection failed"); };
    connect();
    dev.send_legacy_ctrl(PacketList(8, '\0'));
    dev.send_stream(as_bytes("after"));
    // The stream packet that follows still arrives, so the loop went on past the failing frame.
    ASSERT_TRUE(buf.pop_next_stream(kWait));
    // The handler failure counts in frame_errors only; dbg_err_pkts, checked below, stays zero.
    EXPECT_EQ(serial.frame_errors(), 1);
    EXPECT_TRUE(serial.is_connected());
    std::lock_guard lk(shared.lock);
    EXPECT_EQ(shared.dbg_err_pkts, 0);
}

TEST_F(Link, GarbageAndOverlongInputKeepTheLinkRunning) {
    connect();
    Bytes junk(100000);
    // 100000 bytes, each in 1..251; the replace then removes every 0x0A, so the junk contains no
    // delimiter.
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>((i * 31 + 7) % 251 + 1);
    std::replace(junk.begin(), junk.end(), std::uint8_t{0x0A}, std::uint8_t{0x0B});
    dev.send_bytes(junk);  // no delimiter at all: the buffer keeps only its last 64 KiB
    // send_line sends these two bytes and a delimiter, 3 bytes in all, which closes the long junk
    // frame.
    dev.send_line(Bytes{0x04, 0x11});
    // Two bare delimiters produce empty frames, which are not counted as errors.
    dev.send_bytes(Bytes{0x0A, 0x0A});
    dev.send_stream(as_bytes("ok"));
    const auto p = buf.pop_next_stream(kWait);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->payload, to_bytes("ok"));
    std::lock_guard lk(shared.lock);
    EXPECT_EQ(shared.dbg_err_pkts, 1);  // junk + 04 11 form one bad frame; empty frames count nothing
    // The raw byte count includes all 100000 junk bytes, so bytes trimmed from the receive buffer
    // are still counted; the 3 and 2 are the line and the bare delimiters.
    EXPECT_EQ(shared.dbg_rx_raw_bytes, static_cast<std::int64_t>(junk.size() + 3 + 2 + fakewire::frame(2, 0, as_bytes("ok")).size()));
}

TEST_F(Link, SetBaudAndDeselect) {
    EXPECT_FALSE(serial.set_baud(1000000));  // no port: nothing changed
    connect();
    EXPECT_TRUE(serial.set_baud(1000000));
    EXPECT_TRUE(serial.set_baud(115200));
    // An empty name deselects the port: it closes and disconnected_event is set.
    serial.set_port("");
    ASSERT_TRUE(serial.disconnected_event.wait_seconds(kWait));
    EXPECT_TRUE(eventually(shared, [](SharedState& s) { return !s.port_open; }));
    EXPECT_FALSE(serial.is_connected());
}

TEST_F(Link, SwitchingPortsReopensOnTheNewOne) {
    connect();
    FakeDevice other;
    // Switching to another device closes the first, which sets disconnected_event, and then opens
    // the second, which sets connected_event.
    serial.set_port(other.port_name());
    ASSERT_TRUE(serial.disconnected_event.wait_seconds(kWait));
    ASSERT_TRUE(serial.connected_event.wait_seconds(kWait));
    other.send_stream(as_bytes("second"));
    const auto p = buf.pop_next_stream(kWait);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->payload, to_bytes("second"));
    // Selecting the open port again keeps it open.
    serial.set_port(other.port_name());
    other.send_stream(as_bytes("still"));
    ASSERT_TRUE(buf.pop_next_stream(kWait));
    // connected_event still being set shows that reselecting caused no disconnect.
    EXPECT_TRUE(serial.connected_event.is_set());
}

TEST_F(Link, AThrowingFakeHandlerLeavesTheFakeAnswering) {
    // The fake's handler for GetVersion throws; the fake must keep serving, so the later GetDevice
    // with sequence id 2 still gets its reply.
    dev.on(CMD_GET_VERSION, [](FakeDevice&, const testing::FakeCommand&) { throw std::runtime_error("script bug"); });
    dev.reply_on(CMD_GET_DEVICE, "Adapter Two");
    connect();
    serial.send_raw(build_cmd_frame(1, CMD_GET_VERSION));
    serial.send_raw(build_cmd_frame(2, CMD_GET_DEVICE));
    const auto reply = buf.pop_by_seq_id(2, kWait);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, to_bytes("Adapter Two"));
}

TEST(LinkQueue, FlushTxWithoutAReader) {
    SharedState shared;
    PacketBuffer buf;
    TxQueue tx;
    SerialThread serial(shared, buf, tx);  // not started: nobody takes the frames
    serial.flush_tx(0.0);                  // empty: at once
    serial.send_raw(Bytes{1, 2, 0x0A});
    const auto start = std::chrono::steady_clock::now();
    // Even with a frame queued that no thread takes, a flush with a 0.0 limit returns within a
    // second.
    serial.flush_tx(0.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The frame stays in the queue untouched.
    EXPECT_EQ(tx.size(), 1u);
}

TEST(LinkErrors, OpenErrorReportedOncePerTextUntilRearmed) {
    SharedState shared;
    PacketBuffer buf;
    TxQueue tx;
    std::mutex m;
    std::condition_variable cv;
    int attempts = 0;
    SerialThread::Options opts;
    // The stub opener counts its calls, wakes any waiter and always fails with the same text, so
    // the thread keeps retrying the same failure.
    opts.opener = [&](const std::string&, std::int64_t) -> SerialResult<std::unique_ptr<SerialPort>> {
        {
            std::lock_guard lk(m);
            ++attempts;
        }
        cv.notify_all();
        return SerialError{"could not open port COM9: Permission denied (errno 13)"};
    };
    SerialThread serial(shared, buf, tx, nullptr, opts);
    serial.start();
    // Blocks for up to 10 s until the opener has run n times, which shows that the thread retries.
    auto wait_attempts = [&](int n) {
        std::unique_lock lk(m);
        return cv.wait_for(lk, std::chrono::seconds(10), [&] { return attempts >= n; });
    };
    // Reads and clears port_open_error under the lock, so any later report shows up as a fresh
    // value.
    auto take_error = [&] {
        std::lock_guard lk(shared.lock);
        auto e = shared.port_open_error;
        shared.port_open_error.reset();
        return e;
    };
    serial.set_port("COM9");
    ASSERT_TRUE(wait_attempts(1));
    EXPECT_TRUE(eventually(shared, [](SharedState& s) { return s.port_open_error.has_value(); }));
    const auto first = take_error();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->port, "COM9");
    EXPECT_NE(first->error.find("errno 13"), std::string::npos);
    // By the third attempt the same text would have been set again if every failure were reported.
    ASSERT_TRUE(wait_attempts(3));
    EXPECT_FALSE(take_error());  // same failure again: not reported again
    // Selecting the port again rearms the report, so the same error appears once more.
    serial.set_port("COM9");
    EXPECT_TRUE(eventually(shared, [](SharedState& s) { return s.port_open_error.has_value(); }));
    // The thread is stopped while the locals that the opener captures by reference are still
    // alive.
    serial.stop();
}

// A port whose writes fail: the open period ends, the queue keeps the rest.
class FailingWritePort final : public SerialPort {
public:
    // Reads return nothing and waits sleep 1 ms and then time out, so the thread loop idles; every
    // write fails with "write timed out".
    const std::string& name() const override { return name_; }
    bool is_open() const override { return open_; }
    SerialResult<std::size_t> bytes_waiting() override { return std::size_t{0}; }
    SerialResult<std::size_t> read(std::span<std::uint8_t>) override { return std::size_t{0}; }
    SerialStatus write_all(std::span<const std::uint8_t>, std::chrono::nanoseconds) override {
        return SerialError{"write timed out"};
    }
    SerialStatus flush() override { return serial_ok(); }
    SerialStatus set_baud(std::int64_t) override { return serial_ok(); }
    SerialStatus discard_input() override { return serial_ok(); }
    // close clears open_, so is_open reflects the close.
    void close() override { open_ = false; }
    SerialResult<WaitResult> wait_readable(std::chrono::nanoseconds, const PortWaker&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return WaitResult::timed_out;
    }

private:
    std::string name_ = "fail0";
    bool open_ = true;
};

TEST(LinkErrors, WriteFailureClosesThePort) {
    SharedState shared;
    PacketBuffer buf;
    TxQueue tx;
    SerialThread::Options opts;
    opts.opener = [](const std::string&, std::int64_t) -> SerialResult<std::unique_ptr<SerialPort>> {
        return std::unique_ptr<SerialPort>(std::make_unique<FailingWritePort>());
    };
    SerialThread serial(shared, buf, tx, nullptr, opts);
    serial.start();
    serial.set_port("fail0");
    ASSERT_TRUE(serial.connected_event.wait_seconds(kWait));
    // The first write failure must end the open period and set disconnected_event.
    serial.send_raw(Bytes{1, 0x0A});
    ASSERT_TRUE(serial.disconnected_event.wait_seconds(kWait));
    serial.stop();
}

}  // namespace
}  // namespace korvi

namespace korvi {
namespace {

// A port fed by the test, chunk by chunk; counts its reads so that a test can
// tell when a whole pass of the I/O loop has run.
class ScriptedPort final : public SerialPort {
public:
    // Bytes arrive only through feed; in_ and reads_ are guarded by mu_. Each read bumps reads_
    // and notifies cv_, which lets wait_reads tell that the I/O loop has made more passes.
    const std::string& name() const override { return name_; }
    bool is_open() const override { return open_; }
    SerialResult<std::size_t> bytes_waiting() override {
        std::lock_guard lk(mu_);
        return in_.size();
    }
    SerialResult<std::size_t> read(std::span<std::uint8_t> out) override {
        std::lock_guard lk(mu_);
        ++reads_;
        cv_.notify_all();
        // Copies at most out.size() bytes and erases them from the front, so bytes left over are
        // read on a later pass.
        const std::size_t n = std::min(out.size(), in_.size());
        std::copy_n(in_.begin(), n, out.begin());
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    SerialStatus write_all(std::span<const std::uint8_t>, std::chrono::nanoseconds) override { return serial_ok(); }
    SerialStatus flush() override { return serial_ok(); }
    SerialStatus set_baud(std::int64_t) override { return serial_ok(); }
    SerialStatus discard_input() override { return serial_ok(); }
    void close() override { open_ = false; }
    SerialResult<WaitResult> wait_readable(std::chrono::nanoseconds, const PortWaker&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return WaitResult::timed_out;
    }

    void feed(ByteView bytes) {
        std::lock_guard lk(mu_);
        in_.insert(in_.end(), bytes.begin(), bytes.end());
    }
    // Waits until the port has been read `n` more times than when called.
    bool wait_reads(int n) {
        std::unique_lock lk(mu_);
        // The target is relative to the count at the time of the call, so this waits for n further
        // reads.
        const int target = reads_ + n;
        return cv_.wait_for(lk, std::chrono::seconds(5), [&] { return reads_ >= target; });
    }

private:
    std::string name_ = "scripted0";
    std::atomic<bool> open_{true};
    std::mutex mu_;
    std::condition_variable cv_;
    Bytes in_;
    int reads_ = 0;
};

TEST(LinkBaud, SetBaudDropsAHalfReceivedFrame) {
    SharedState shared;
    PacketBuffer buf;
    TxQueue tx;
    auto owned = std::make_unique<ScriptedPort>();
    // A raw pointer is kept for feeding; the unique_ptr passes to the thread on the first open.
    ScriptedPort* port = owned.get();
    SerialThread::Options opts;
    opts.opener = [&](const std::string&, std::int64_t) -> SerialResult<std::unique_ptr<SerialPort>> {
        // The port is handed over only once; a second open attempt gets "gone".
        if (!owned) return SerialError{"gone"};
        return std::unique_ptr<SerialPort>(std::move(owned));
    };
    SerialThread serial(shared, buf, tx, nullptr, opts);
    serial.start();
    serial.set_port("scripted0");
    ASSERT_TRUE(serial.connected_event.wait_seconds(kWait));

    const Bytes cut = fakewire::frame(PKT_RESP, 7, as_bytes("half"));
    // Only the first 6 bytes of a response frame with sequence id 7, with no delimiter.
    port->feed(ByteView(cut).first(6));
    // Two more reads ensure that at least one pass has taken the half frame into the receive
    // buffer.
    ASSERT_TRUE(port->wait_reads(2));  // the first half sits in the receive buffer
    // Changing the baud rate must discard the half frame already received.
    EXPECT_TRUE(serial.set_baud(1000000));
    // The rest is fed only after a pass that began after the baud change.
    ASSERT_TRUE(port->wait_reads(2));  // a whole pass began after the request
    port->feed(ByteView(cut).subspan(6));
    port->feed(fakewire::frame(PKT_STREAM, 0, as_bytes("whole")));
    const auto p = buf.pop_next_stream(kWait);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->payload, to_bytes("whole"));
    // A zero wait: no response with sequence id 7 was ever assembled.
    EXPECT_FALSE(buf.pop_by_seq_id(7, 0));  // its first half was dropped
    {
        std::lock_guard lk(shared.lock);
        EXPECT_EQ(shared.dbg_err_pkts, 1);  // the second half alone is no packet
    }
    serial.stop();
}

}  // namespace
}  // namespace korvi
