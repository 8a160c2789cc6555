// How the serial thread ends: stop() never leaves it running on a freed
// object, and flush_tx() is bounded whatever clock the thread was given.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "device/serial_thread.h"
#include "util/debug.h"

namespace korvi {
namespace {

// Debug lines go to `on_line` for the life of the object.
struct LineHook {
    explicit LineHook(std::function<void(const std::string&)> on_line) {
        util::set_debug(true);
        util::set_debug_sink(std::move(on_line));
    }
    ~LineHook() {
        util::set_debug_sink({});
        util::set_debug(false);
    }
};

// An opener stuck in the driver past stop()'s patience used to be detached;
// the destructor then freed the members it went on to read (ASan shows it).
TEST(SerialThreadLifetime, StopWaitsForAThreadThatIsLate) {
    auto entered = std::make_shared<util::Event>();
    auto release = std::make_shared<util::Event>();
    auto returned = std::make_shared<util::Event>();
    // The opener is held until stop() says it is late, so stop must still be
    // waiting when the thread goes on: the interleaving is forced, not timed.
    LineHook hook([release](const std::string& line) {
        if (line.find("SerialThread did not stop") != std::string::npos) release->set();
    });
    SharedState shared;
    PacketBuffer buf{16};
    TxQueue tx;
    SerialThread::Options options;
    options.opener = [=](const std::string&, std::int64_t) -> SerialResult<std::unique_ptr<SerialPort>> {
        entered->set();
        release->wait_seconds(30);
        returned->set();
        return SerialError{"device busy"};
    };
    auto serial = std::make_unique<SerialThread>(shared, buf, tx, nullptr, options);
    serial->start();
    serial->set_port("ttyLATE");
    ASSERT_TRUE(entered->wait_seconds(30));
    serial->stop(0.05);
    EXPECT_TRUE(returned->is_set());
    serial.reset();
    release->set();
    returned->wait_seconds(30);
}

TEST(SerialThreadLifetime, FlushTxIsBoundedUnderAManualClock) {
    SharedState shared;
    PacketBuffer buf{16};
    TxQueue tx;
    util::ManualClock clock;  // never advanced
    SerialThread serial(shared, buf, tx, nullptr, SerialThread::Options{{}, &clock, 1.0});  // not started
    serial.send_raw(Bytes{1, 2, 0x0A});
    auto flushed = std::async(std::launch::async, [&] { serial.flush_tx(0.01); });
    const bool returned = flushed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) tx.clear();  // lets a flush that never times out end
    flushed.wait();
    EXPECT_TRUE(returned);
    EXPECT_EQ(tx.size(), returned ? 1u : 0u);
}

}  // namespace
}  // namespace korvi
