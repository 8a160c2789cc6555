/*
 * Runs a scripted serial adapter on the master side of a pseudo-terminal, with its own V2 frame
 * codec. A reader thread polls the master, splits incoming bytes at 0x0A, decodes each frame with
 * fakewire::unframe, records the command and runs its handler without the lock; every send is
 * framed or built into a unit and queued for a writer thread, which can pace it at a baud rate. An
 * optional streamer thread feeds the same queue. All shared state sits under mu_ with one
 * condition variable, and generation_, bumped by each open_pty/close_pty, tells both threads that
 * the fd they held is gone.
 */
#include "support/fake_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "util/clock.h"
#include "util/debug.h"

namespace korvi::testing {

// ---- fakewire: an independent codec ----------------------------------------

namespace fakewire {
namespace {

// Entry i is the CRC remainder after shifting byte i through eight rounds of polynomial 0x1021,
// MSB first, so crc16 spends one lookup per byte.
constexpr std::array<std::uint16_t, 256> make_crc_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i << 8;
        // v is a wide unsigned, so the bit shifted past bit 15 survives until the mask below drops
        // it.
        for (int k = 0; k < 8; ++k) v = (v & 0x8000) ? (v << 1) ^ 0x1021 : v << 1;
        t[i] = static_cast<std::uint16_t>(v & 0xFFFF);
    }
    return t;
}
constexpr auto kCrcTable = make_crc_table();

// Run-based COBS: each block is a run of up to 254 non-zero bytes.
Bytes cobs(ByteView data) {
    // Each block is a code byte (length plus one) and up to 254 non-zero bytes; a zero in the data
    // ends a block and is not copied. Example: {0x11, 0x00, 0x22} gives {0x02, 0x11, 0x02, 0x22};
    // empty data gives {0x01}.
    Bytes out;
    const std::size_t n = data.size();
    std::size_t i = 0;
    for (;;) {
        std::size_t j = i;
        while (j < n && data[j] != 0 && j - i < 254) ++j;
        out.push_back(static_cast<std::uint8_t>(j - i + 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(j));
        // A 254-byte block is coded 0xFF and stands for no zero, so the next block starts at j
        // itself.
        if (j - i == 254) {  // full block: no zero consumed
            i = j;
            if (i == n) {
                out.push_back(1);
                break;
            }
            continue;
        }
        if (j == n) break;
        i = j + 1;  // the zero
        // Data ending in a zero needs a final empty block 0x01: the decoder emits a zero after a
        // block only when more bytes follow it.
        if (i == n) {
            out.push_back(1);
            break;
        }
    }
    return out;
}

std::optional<Bytes> uncobs(ByteView data) {
    // Each code byte copies code - 1 bytes, then a zero unless the code was 0xFF or the block was
    // last. Fails on empty input, a zero code or a block running past the end.
    if (data.empty()) return std::nullopt;
    Bytes out;
    std::size_t i = 0;
    while (i < data.size()) {
        const unsigned code = data[i++];
        if (code == 0 || i + code - 1 > data.size()) return std::nullopt;
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + code - 1));
        i += code - 1;
        if (code < 0xFF && i < data.size()) out.push_back(0);
    }
    return out;
}

}  // namespace

std::uint16_t crc16(ByteView data) {
    // Start 0xFFFF, no final XOR; the top byte of the running CRC, XORed with the data byte,
    // indexes the table.
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t b : data) crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

Bytes frame(std::uint8_t pkt_type, std::uint16_t seq_id, ByteView payload) {
    // Raw layout: 0xE1, big-endian payload length, packet type, big-endian seq id, payload,
    // big-endian CRC, 0xEC, so payload + 9 bytes. The CRC covers everything after 0xE1 up to the
    // payload end.
    if (payload.size() > 65535) throw std::invalid_argument("fakewire: payload too long");
    Bytes raw{0xE1,
              static_cast<std::uint8_t>(payload.size() >> 8),
              static_cast<std::uint8_t>(payload.size()),
              pkt_type,
              static_cast<std::uint8_t>(seq_id >> 8),
              static_cast<std::uint8_t>(seq_id)};
    raw.insert(raw.end(), payload.begin(), payload.end());
    const std::uint16_t crc = crc16(ByteView(raw).subspan(1));
    raw.push_back(static_cast<std::uint8_t>(crc >> 8));
    raw.push_back(static_cast<std::uint8_t>(crc));
    raw.push_back(0xEC);
    // COBS leaves no zero, so turning each 0x0A into 0x00 makes the final 0x0A the only delimiter;
    // a code byte 0x0A (nine data bytes), for one, goes out as 0x00.
    Bytes out = cobs(raw);
    for (auto& b : out)
        if (b == 0x0A) b = 0x00;
    out.push_back(0x0A);
    return out;
}

std::optional<Packet> unframe(ByteView frame) {
    // The frame arrives without its 0x0A, so every 0x00 in it was a 0x0A before framing.
    Bytes swapped(frame.begin(), frame.end());
    for (auto& b : swapped)
        if (b == 0x00) b = 0x0A;
    const auto raw = uncobs(swapped);
    if (!raw || raw->size() < 9 || raw->front() != 0xE1 || raw->back() != 0xEC) return std::nullopt;
    const std::size_t len = (std::size_t{(*raw)[1]} << 8) | (*raw)[2];
    // The length must match exactly and the type be 0, 1 or 2; other types are refused even with a
    // good CRC.
    if (raw->size() != len + 9 || (*raw)[3] > 2) return std::nullopt;
    const std::uint16_t crc = static_cast<std::uint16_t>(((*raw)[6 + len] << 8) | (*raw)[7 + len]);
    // Same span frame() summed: the 5 header bytes after 0xE1 plus the payload.
    if (crc16(ByteView(*raw).subspan(1, 5 + len)) != crc) return std::nullopt;
    return Packet{(*raw)[3], static_cast<std::uint16_t>(((*raw)[4] << 8) | (*raw)[5]),
                  Bytes(raw->begin() + 6, raw->begin() + 6 + static_cast<std::ptrdiff_t>(len))};
}

}  // namespace fakewire

// ---- FakeDevice ---------------------------------------------------------------

namespace {
// match_name keeps the longest matching entry, so order here never decides between a name and a
// longer one it begins.
constexpr std::string_view kKnownNames[] = {
    CMD_STOP_STREAM, CMD_SET_STREAM_V1, CMD_SET_STREAM_V2, CMD_GET_DEVICE, CMD_GET_VERSION, CMD_GET_OUTPUT_TYPES,
    CMD_GET_INPUT_TYPES, CMD_GET_SCREEN_W, CMD_GET_SCREEN_H, CMD_HAS_MENU, CMD_HAS_VPAK, CMD_HAS_N64PAK,
    CMD_GET_MENU_COMBO, CMD_SET_MENU_COMBO, CMD_MENU_OPEN, CMD_MENU_CLOSE, CMD_MENU_UP, CMD_MENU_DOWN, CMD_MENU_LEFT,
    CMD_MENU_RIGHT, CMD_MENU_SELECT, CMD_MENU_BACK, CMD_MENU_CURSOR_CLK, CMD_MENU_CURSOR_RCLK, CMD_MENU_CURSOR_XY,
    "MenuScroll", CMD_MENU_SCROLL_UP, CMD_MENU_SCROLL_DOWN, CMD_GET_DATA, CMD_GET_CONTROLLER, CMD_TRY_BAUD,
    CMD_SET_BAUD, CMD_GET_CONNECTED, CMD_READ_VPAK, CMD_READ_N64PAK, CMD_WRITE_VPAK, CMD_WRITE_N64PAK,
    CMD_GET_N64PAK_TYPE, CMD_GET_FWFN, CMD_REQUEST_BOOT, CMD_FLASH_UPDATE, CMD_GET_FWID, CMD_GET_FAMILY};

std::int64_t now_ns() { return util::steady_clock().now_ns(); }

inline constexpr util::DebugTag _dbg{"[FakeDevice] "};

std::string error_text() {
    // Only meaningful inside a catch block: the bare rethrow re-raises the exception in flight to
    // read its text, and with none in flight it calls std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Thread bodies of the fake: nothing may leave a thread.
template <class F>
void guarded(const char* what, F&& body) {
    // An exception escaping a std::thread body calls std::terminate, so failures are only logged.
    try {
        body();
    } catch (...) {
        _dbg(std::string(what) + " thread exception: " + error_text());
    }
}

void sleep_until_ns(std::int64_t t) {
    // A deadline already past returns at once, so a writer that fell behind catches up without
    // sleeping.
    const std::int64_t d = t - now_ns();
    if (d > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(d));
}
}  // namespace

FakeDevice::FakeDevice() : FakeDevice(Options{}) {}

// Order matters: the link path and the pipe must exist before open_pty and the threads use them,
// and the threads start last, once every fd they read is set.
FakeDevice::FakeDevice(Options options) : options_(options), pace_baud_(options.pace_baud) {
    for (const auto n : kKnownNames) names_.emplace_back(n);
    std::string templ = (std::filesystem::temp_directory_path() / "korvi-fake-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("fake device: mkdtemp failed in " + templ);
    dir_ = templ;
    link_path_ = dir_ + "/ttyFAKE0";
    if (::pipe(wake_pipe_) != 0) throw std::runtime_error("fake device: pipe failed");
    // Non-blocking: a wake write never stalls on a full pipe, and the reader's drain loop stops
    // when the pipe is empty.
    for (const int fd : wake_pipe_) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard lk(mu_);
        open_pty();
    }
    reader_ = std::thread([this] { guarded("reader", [this] { reader_main(); }); });
    writer_ = std::thread([this] { guarded("writer", [this] { writer_main(); }); });
}

FakeDevice::~FakeDevice() {
    // The streamer is joined first so nothing enqueues during shutdown; quit_, the notify and a
    // wake byte then free the writer's wait and the reader's poll. The fds close only after both
    // joins.
    stop_stream();
    {
        // Under the lock: a writer that has just seen quit_ false is then
        // already waiting, and the notify reaches it.
        std::lock_guard lk(mu_);
        quit_ = true;
    }
    cv_.notify_all();
    [[maybe_unused]] auto n = ::write(wake_pipe_[1], "x", 1);
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    {
        std::lock_guard lk(mu_);
        close_pty();
    }
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Called with mu_ held. The master is non-blocking so neither thread stalls on it; close-on-exec
// keeps both fds out of exec'd children.
void FakeDevice::open_pty() {
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("fake device: openpty failed");
    // Raw on the line from the start: no echo, no CR/LF translation, even
    // before the program under test opens its side.
    termios tio{};
    ::tcgetattr(s, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(s, TCSANOW, &tio);
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    char* name = ::ttyname(s);
    slave_path_ = name ? name : "";
    master_fd_ = m;
    slave_fd_ = s;
    ::unlink(link_path_.c_str());
    if (::symlink(slave_path_.c_str(), link_path_.c_str()) != 0) throw std::runtime_error("fake device: symlink failed");
    // Tells the reader to drop a half frame and the writer to abandon a unit begun on the old fd.
    ++generation_;
}

// Called with mu_ held; both threads touch the fds only under mu_ after rechecking generation_, so
// closing here cannot race a read or write.
void FakeDevice::close_pty() {
    if (master_fd_ >= 0) ::close(master_fd_);
    if (slave_fd_ >= 0) ::close(slave_fd_);
    master_fd_ = slave_fd_ = -1;
    ::unlink(link_path_.c_str());
    ++generation_;
}

std::string FakeDevice::slave_path() const {
    std::lock_guard lk(mu_);
    return slave_path_;
}

// ---- scripting ----

void FakeDevice::on(std::string_view cmd_name, Handler handler) {
    // Registering also adds the name to the match list, so a new command name needs no
    // add_command_name.
    std::lock_guard lk(mu_);
    handlers_[std::string(cmd_name)] = std::move(handler);
    if (std::find(names_.begin(), names_.end(), cmd_name) == names_.end()) names_.emplace_back(cmd_name);
}

void FakeDevice::on_any(Handler handler) {
    std::lock_guard lk(mu_);
    fallback_ = std::move(handler);
}

void FakeDevice::ack_on(std::string_view cmd_name) {
    on(cmd_name, [](FakeDevice& d, const FakeCommand& c) { d.ack(c); });
}

void FakeDevice::reply_on(std::string_view cmd_name, std::string_view text) { reply_on(cmd_name, to_bytes(text)); }

void FakeDevice::reply_on(std::string_view cmd_name, Bytes payload) {
    on(cmd_name, [payload = std::move(payload)](FakeDevice& d, const FakeCommand& c) { d.reply(c, payload); });
}

void FakeDevice::ignore(std::string_view cmd_name) {
    on(cmd_name, [](FakeDevice&, const FakeCommand&) {});
}

void FakeDevice::add_command_name(std::string_view cmd_name) {
    std::lock_guard lk(mu_);
    if (std::find(names_.begin(), names_.end(), cmd_name) == names_.end()) names_.emplace_back(cmd_name);
}

// ---- sending ----

void FakeDevice::enqueue(Bytes bytes) {
    {
        // One Unit per send, kept in call order; the writer finishes a unit before the next, so
        // sends from different threads never interleave inside a unit.
        std::lock_guard lk(mu_);
        if (master_fd_ < 0) return;  // unplugged: nothing reaches the line
        out_.push_back(Unit{std::move(bytes)});
    }
    cv_.notify_all();
}

void FakeDevice::reply(const FakeCommand& cmd, ByteView payload) { send_packet(PKT_RESP, cmd.seq_id, payload); }
void FakeDevice::reply(const FakeCommand& cmd, std::string_view text) { reply(cmd, as_bytes(text)); }
// A command whose name matched nothing gets a bare "OK:".
void FakeDevice::ack(const FakeCommand& cmd) { reply(cmd, "OK:" + cmd.name); }
void FakeDevice::nack(const FakeCommand& cmd, std::string_view prefix) { reply(cmd, std::string(prefix) + cmd.name); }

void FakeDevice::send_packet(std::uint8_t pkt_type, std::uint16_t seq_id, ByteView payload) {
    enqueue(fakewire::frame(pkt_type, seq_id, payload));
}

void FakeDevice::send_stream(ByteView payload, std::uint16_t seq_id) { send_packet(PKT_STREAM, seq_id, payload); }

void FakeDevice::send_legacy_ctrl(const PacketList& list) {
    Bytes b;
    for (const char c : list) b.push_back(c == '1' ? 0x31 : 0x00);
    send_line(b);
}

void FakeDevice::send_legacy_ascii(std::string_view text) {
    Bytes b = to_bytes(text);
    b.push_back(0x0D);
    send_line(b);
}

void FakeDevice::send_line(ByteView bytes) {
    Bytes b(bytes.begin(), bytes.end());
    b.push_back(0x0A);
    enqueue(std::move(b));
}

void FakeDevice::send_bytes(ByteView bytes) { enqueue(Bytes(bytes.begin(), bytes.end())); }

void FakeDevice::set_pace_baud(std::optional<std::int64_t> baud) {
    std::lock_guard lk(mu_);
    pace_baud_ = baud;
}

void FakeDevice::set_write_observer(std::function<void(std::int64_t)> observer) {
    std::lock_guard lk(mu_);
    write_observer_ = std::move(observer);
}

// False on timeout. A unit already popped but still being written counts as pending through
// writing_.
bool FakeDevice::wait_written(double timeout_s) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::duration<double>(timeout_s), [this] { return out_.empty() && !writing_; });
}

// ---- streaming ----

void FakeDevice::start_stream(StreamSource source, std::optional<double> interval_s) {
    // Joins any earlier streamer first, so at most one runs and streamer_ can be reassigned.
    stop_stream();
    {
        std::lock_guard lk(mu_);
        stream_source_ = std::move(source);
        stream_interval_ = interval_s;
        streaming_ = true;
    }
    streamer_ = std::thread([this] { guarded("stream", [this] { stream_main(); }); });
}

// Cleared under the lock and notified, so a streamer waiting on cv_ wakes and returns.
void FakeDevice::stop_stream() {
    {
        std::lock_guard lk(mu_);
        streaming_ = false;
    }
    cv_.notify_all();
    if (streamer_.joinable()) streamer_.join();
}

void FakeDevice::stream_main() {
    // n numbers payloads from 0 for the source. Deadlines advance by whole intervals from the
    // start, so send time does not drift them: with 0.01 s they fall at start + 10 ms, + 20 ms and
    // so on.
    std::uint64_t n = 0;
    std::int64_t next = now_ns();
    for (;;) {
        StreamSource source;
        std::optional<double> interval;
        {
            std::unique_lock lk(mu_);
            if (!streaming_ || quit_) return;
            if (!stream_interval_) {
                // Keep the line busy without piling up output: at most two units queued.
                cv_.wait(lk, [this] { return !streaming_ || quit_ || out_.size() < 2; });
                if (!streaming_ || quit_) return;
            }
            // Copied under the lock, so the source runs without mu_ held.
            source = stream_source_;
            interval = stream_interval_;
        }
        send_stream(source(n++));
        if (interval) {
            next += util::seconds_to_ns(*interval);
            std::unique_lock lk(mu_);
            // Waiting on cv_ rather than sleeping lets stop_stream end the pause at once; a
            // deadline already past waits zero.
            cv_.wait_for(lk, std::chrono::nanoseconds(std::max<std::int64_t>(0, next - now_ns())),
                         [this] { return !streaming_ || quit_.load(); });
        }
    }
}

// ---- unplug ----

void FakeDevice::unplug() {
    {
        // Dropping the queue and closing the pty in one locked step keeps earlier output from
        // reaching a later replug.
        std::lock_guard lk(mu_);
        out_.clear();
        close_pty();
    }
    cv_.notify_all();
    // Wakes the reader from poll so it rereads master_fd_ and generation_ now, not after its 100
    // ms timeout.
    [[maybe_unused]] auto n = ::write(wake_pipe_[1], "x", 1);
}

void FakeDevice::replug() {
    {
        std::lock_guard lk(mu_);
        // Replugging while plugged keeps the current pty and generation.
        if (master_fd_ >= 0) return;
        open_pty();
    }
    cv_.notify_all();
    [[maybe_unused]] auto n = ::write(wake_pipe_[1], "x", 1);
}

bool FakeDevice::plugged() const {
    std::lock_guard lk(mu_);
    return master_fd_ >= 0;
}

// ---- observation ----

std::vector<FakeCommand> FakeDevice::commands() const {
    std::lock_guard lk(mu_);
    return commands_;
}

std::size_t FakeDevice::command_count(std::string_view cmd_name) const {
    std::lock_guard lk(mu_);
    // An empty name counts every command; otherwise names must match exactly.
    if (cmd_name.empty()) return commands_.size();
    return static_cast<std::size_t>(std::count_if(commands_.begin(), commands_.end(), [&](const FakeCommand& c) { return c.name == cmd_name; }));
}

bool FakeDevice::wait_for_commands(std::size_t n, double timeout_s, std::string_view cmd_name) const {
    std::unique_lock lk(mu_);
    // cv_ is mutable, so this const wait works; handle_frame notifies after each recorded command.
    return cv_.wait_for(lk, std::chrono::duration<double>(timeout_s), [&] {
        if (cmd_name.empty()) return commands_.size() >= n;
        return static_cast<std::size_t>(std::count_if(commands_.begin(), commands_.end(),
                                                      [&](const FakeCommand& c) { return c.name == cmd_name; })) >= n;
    });
}

void FakeDevice::clear_commands() {
    std::lock_guard lk(mu_);
    commands_.clear();
}

// ---- threads ----

std::string FakeDevice::match_name(ByteView payload) const {
    // Called with mu_ held. Keeps the longest name that is a byte-for-byte prefix of the payload,
    // skipping names no longer than the best so far. Example: with "Ab" and "Abc", payload "Abc12"
    // gives "Abc", so params are "12".
    std::string best;
    for (const auto& n : names_) {
        if (n.size() <= best.size() || n.size() > payload.size()) continue;
        if (std::equal(n.begin(), n.end(), payload.begin(), [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }))
            best = n;
    }
    return best;
}

void FakeDevice::handle_frame(ByteView frame) {
    // Undecodable frames are only counted, never recorded. The command is recorded and notified
    // before its handler runs, so wait_for_commands may return while the handler still runs.
    auto pkt = fakewire::unframe(frame);
    if (!pkt) {
        bad_frames_.fetch_add(1);
        return;
    }
    FakeCommand cmd;
    cmd.seq_id = pkt->seq_id;
    cmd.pkt_type = pkt->pkt_type;
    cmd.payload = pkt->payload;
    Handler handler;
    bool ack_unknown = false;
    {
        std::lock_guard lk(mu_);
        // The handler is copied under the lock and called without it, since handlers call reply()
        // and others that take mu_.
        cmd.name = match_name(cmd.payload);
        cmd.params.assign(cmd.payload.begin() + static_cast<std::ptrdiff_t>(cmd.name.size()), cmd.payload.end());
        commands_.push_back(cmd);
        if (auto it = handlers_.find(cmd.name); it != handlers_.end() && !cmd.name.empty())
            handler = it->second;
        else if (fallback_)
            handler = fallback_;
        else
            ack_unknown = options_.ack_unknown;
    }
    cv_.notify_all();
    try {
        // A failing handler costs its own reply, not the reader thread.
        if (handler)
            handler(*this, cmd);
        else if (ack_unknown)
            ack(cmd);
    } catch (...) {
        _dbg("Handler of " + cmd.name + " failed: " + error_text());
    }
}

void FakeDevice::reader_main() {
    // acc gathers bytes across reads until a 0x0A; gen records which pty acc belongs to.
    Bytes acc;
    std::uint64_t gen = 0;
    std::uint8_t buf[4096];
    while (!quit_) {
        int fd;
        {
            std::lock_guard lk(mu_);
            fd = master_fd_;
            if (generation_ != gen) {
                acc.clear();  // a new line: no half frame carries over
                gen = generation_;
            }
        }
        // The 100 ms timeout also bounds how late the loop sees quit_ when nothing arrives.
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        // With no master, only the wake pipe matters (poll ignores fd -1).
        ::poll(p, 2, 100);
        // Draining every wake byte keeps poll from reporting the pipe again.
        if (p[1].revents & POLLIN)
            while (::read(wake_pipe_[0], buf, sizeof buf) > 0) {
            }
        if (fd < 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n;
        {
            // Read under the lock so that unplug() cannot close the fd mid-read.
            std::lock_guard lk(mu_);
            // An unplug or replug since poll may have closed or reused fd; skip and reread.
            if (generation_ != gen) continue;
            n = ::read(fd, buf, sizeof buf);
        }
        if (n <= 0) {
            // EIO while the other side is closed, or spurious wake-ups: don't spin.
            if (n < 0 && errno != EAGAIN && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        bytes_received_.fetch_add(static_cast<std::uint64_t>(n));
        acc.insert(acc.end(), buf, buf + n);
        for (;;) {
            auto it = std::find(acc.begin(), acc.end(), std::uint8_t{0x0A});
            if (it == acc.end()) break;
            Bytes frame(acc.begin(), it);
            acc.erase(acc.begin(), it + 1);
            // Empty frames from back-to-back 0x0A bytes are skipped, not counted as bad.
            if (!frame.empty()) handle_frame(frame);
        }
    }
}

void FakeDevice::writer_main() {
    // writing_ stays true until the unit is written or lost, so wait_written cannot return early.
    // Baud and observer are snapshots, so a change applies from the next unit.
    std::int64_t line_free_ns = 0;  // when the paced line has sent everything so far
    while (!quit_) {
        Unit unit;
        std::uint64_t gen;
        std::optional<std::int64_t> baud;
        std::function<void(std::int64_t)> observer;
        {
            std::unique_lock lk(mu_);
            cv_.wait(lk, [this] { return quit_ || !out_.empty(); });
            if (quit_) return;
            unit = std::move(out_.front());
            out_.pop_front();
            writing_ = true;
            gen = generation_;
            baud = pace_baud_;
            observer = write_observer_;
        }
        // Example: 115200 baud gives 86805 ns per byte; with pace_chunk_bytes 0 a slice is
        // 1'000'000 / 86805 = 11 bytes, about 1 ms.
        const std::int64_t byte_ns = baud && *baud > 0 ? 10'000'000'000LL / *baud : 0;  // 8N1: 10 bits a byte
        // Paced: slices of about 1 ms of line time, each written when the line would have sent it.
        std::size_t slice = unit.bytes.size();
        if (byte_ns > 0)
            slice = options_.pace_chunk_bytes ? options_.pace_chunk_bytes : std::max<std::size_t>(1, static_cast<std::size_t>(1'000'000 / byte_ns));
        // An idle line earns no credit to burst later.
        line_free_ns = std::max(line_free_ns, now_ns());
        std::size_t done = 0;
        bool lost = false;
        while (done < unit.bytes.size() && !quit_ && !lost) {
            const std::size_t len = std::min(slice, unit.bytes.size() - done);
            if (byte_ns > 0) {
                // Each slice is written once the line would have finished sending it, counting
                // from the previous slice.
                line_free_ns += static_cast<std::int64_t>(len) * byte_ns;
                sleep_until_ns(line_free_ns);
            }
            std::size_t sent = 0;
            while (sent < len && !quit_) {
                ssize_t n;
                {
                    std::lock_guard lk(mu_);
                    // A unit begun before an unplug or replug is abandoned, not written to the new
                    // pty.
                    if (generation_ != gen || master_fd_ < 0) {
                        lost = true;
                        break;
                    }
                    n = ::write(master_fd_, unit.bytes.data() + done + sent, len - sent);
                }
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    lost = true;
                } else {
                    // The port is not reading: wait a little for room.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            done += sent;
        }
        const std::int64_t written_ns = now_ns();
        // Runs outside the lock, only for units written whole.
        if (!lost && observer) observer(written_ns);
        {
            std::lock_guard lk(mu_);
            writing_ = false;
        }
        cv_.notify_all();
    }
}

}  // namespace korvi::testing
