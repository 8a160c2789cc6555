#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "support/wait.h"
#include "util/clock.h"
#include "util/debug.h"
#include "util/event.h"
#include "util/queue.h"

namespace korvi::util {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""ns;
using std::chrono_literals::operator""s;

TEST(Event, WaitReturnsAtOnceWhenSetAndTimesOutWhenClear) {
    Event e;
    EXPECT_FALSE(e.is_set());
    EXPECT_FALSE(e.wait(1ms));
    e.set();
    EXPECT_TRUE(e.wait(0ns));
    EXPECT_TRUE(e.wait());
    e.clear();
    EXPECT_FALSE(e.wait_seconds(0.001));
}

TEST(Event, WakesAWaiterFromAnotherThread) {
    Event e;
    std::thread t([&] { e.set(); });
    EXPECT_TRUE(e.wait(10s));
    t.join();
}

TEST(Event, ListenerHearsEverySetOutsideTheLock) {
    Event e;
    std::atomic<int> heard{0};
    e.set_listener([&] {
        heard++;
        EXPECT_TRUE(e.is_set());  // would deadlock if called under the event's lock
    });
    e.set();
    e.set();
    e.clear();
    EXPECT_EQ(heard.load(), 2);
    e.set_listener(nullptr);
    e.set();
    EXPECT_EQ(heard.load(), 2);
}

// A worker tells its end through an event on its waiter's stack, which goes as
// soon as the wait returns: set() must be done with the event by then. A fault
// shows under the race or address checks, as a destroyed condition still woken.
TEST(Event, AWaiterMayDestroyTheEventAsSoonAsItWakes) {
    for (int round = 0; round < 2000; ++round) {
        auto e = std::make_unique<Event>();
        std::thread setter([raw = e.get()] { raw->set(); });
        ASSERT_TRUE(e->wait(10s));
        e.reset();
        setter.join();
    }
}

// An event whose waiters are counted in the hold of its lock in which they
// start to wait: once both are counted, both wait, and a set() that wakes only
// one leaves the other waiting. Each ends on its first wake.
class TwoWaiters : public Event {
public:
    void wait_for_a_wake() {
        std::unique_lock lk(m_);
        ++waiting_;
        cv_.wait(lk);
        ++woken_;
    }
    int waiting() const {
        std::lock_guard lk(m_);
        return waiting_;
    }
    int woken() const {
        std::lock_guard lk(m_);
        return woken_;
    }
    // Lets a waiter that set() left behind go, so that its thread can be joined.
    void wake_the_rest() { cv_.notify_all(); }

private:
    int waiting_ = 0;
    int woken_ = 0;
};

TEST(Event, SetWakesEveryWaiter) {
    TwoWaiters e;
    std::thread first([&] { e.wait_for_a_wake(); });
    std::thread second([&] { e.wait_for_a_wake(); });
    EXPECT_TRUE(korvi::testing::wait_until([&] { return e.waiting() == 2; }));
    e.set();
    EXPECT_TRUE(korvi::testing::wait_until([&] { return e.woken() == 2; })) << e.woken() << " of 2 woken";
    while (e.woken() < 2) {
        e.wake_the_rest();
        std::this_thread::yield();
    }
    first.join();
    second.join();
}

// A condition that asks at each wake whether the notifier still holds its
// lock: another thread can take it only if the notifier let it go. A waiter
// may destroy the event as soon as it has the lock, so a wake after that
// would touch what may be gone.
class LockWatchingCondition {
public:
    void watch(std::mutex* lock) { lock_ = lock; }
    void notify_all() { record(); }
    void notify_one() { record(); }
    int wakes = 0;
    int wakes_outside_the_lock = 0;

private:
    void record() {
        ++wakes;
        const bool free = std::async(std::launch::async, [lock = lock_] {
                              if (!lock->try_lock()) return false;
                              lock->unlock();
                              return true;
                          }).get();
        if (free) ++wakes_outside_the_lock;
    }
    std::mutex* lock_ = nullptr;
};

class WatchedNotifier : public BasicNotifier<LockWatchingCondition> {
public:
    WatchedNotifier() { cv_.watch(&m_); }
    void change_waking_all() { change_and_notify(Wake::all, [] {}); }
    void change_waking_one() { change_and_notify(Wake::one, [] {}); }
    const LockWatchingCondition& condition() const { return cv_; }
};

TEST(Notifier, WakesBeforeLettingGoOfTheLock) {
    WatchedNotifier n;
    n.change_waking_all();
    n.change_waking_one();
    EXPECT_EQ(n.condition().wakes, 2);
    EXPECT_EQ(n.condition().wakes_outside_the_lock, 0);
}

TEST(Queue, KeepsOrderAndPutFrontGoesToTheHead) {
    Queue<int> q;
    EXPECT_FALSE(q.get_nowait());
    q.put(1);
    q.put(2);
    auto first = q.get_nowait();
    ASSERT_TRUE(first);
    q.put_front(*first);  // looked at, then returned: order is kept
    q.put(3);
    EXPECT_EQ(q.drain(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(q.empty());
}

TEST(Queue, GetWaitsForAProducerAndListenerFiresOutsideTheLock) {
    Queue<int> q;
    std::atomic<int> heard{0};
    q.set_listener([&] {
        heard++;
        (void)q.size();  // would deadlock if called under the queue's lock
    });
    std::thread t([&] { q.put(7); });
    EXPECT_EQ(q.get(10s), 7);
    t.join();
    EXPECT_EQ(heard.load(), 1);
    EXPECT_FALSE(q.get(1ms));
    EXPECT_FALSE(q.wait_nonempty(1ms));
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock c(5);
    EXPECT_EQ(c.now_ns(), 5);
    c.advance(2ms);
    EXPECT_EQ(c.now_ns(), 5 + 2'000'000);
    c.set_ns(1);
    EXPECT_EQ(c.now_ns(), 1);
    EXPECT_GT(steady_clock().now_ns(), 0);
    EXPECT_EQ(seconds_to_ns(0.3), 300'000'000);
}

TEST(Debug, WritesTaggedLinesOnlyWhenSwitchedOn) {
    std::vector<std::string> lines;
    set_debug_sink([&](const std::string& l) { lines.push_back(l); });
    constexpr DebugTag tag{"[Test] "};
    set_debug(false);
    tag("hidden");
    set_debug(true);
    tag("shown");
    set_debug(false);
    set_debug_sink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"[Test] shown"}));
}

}  // namespace
}  // namespace korvi::util
