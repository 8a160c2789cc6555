/*
 * Tests the update checks against a loopback server that serves a manifest at LATEST_JSON_PATH.
 * Each starter takes a WorkerSet, the SharedState record and HttpOptions, and returns a WorkerDone
 * that tests false when no check starts. Each test serves a body, starts a check, waits for it
 * through finish, then reads SharedState under its lock. Automatic checks publish only a newer
 * version into update_info or fw_update_info, while manual checks always leave an answer in
 * manual_update_result or fw_manual_check_result. The Worker tests cover WorkerSet itself: a
 * throwing body still sets its event, destruction cancels and joins, and a closed set runs
 * nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/settings.h"
#include "maintenance/site.h"
#include "support/test_paths.h"
#include "maintenance/update_checks.h"
#include "support/http_server.h"

namespace korvi {
namespace {

using testing::HttpReply;

// Newer versions than those the checks treat as current: app V2.2.0 after V2.1.1, and firmware
// 1.1.0 for family F, the family of the device named "Box".
constexpr const char* MANIFEST = R"({
  "apps": {"korvi": {"page_url": "p", "versions": {"V2.1.1": {}, "V2.2.0": {"changelog": ["new"]}}}},
  "devices": {"d1": {"name": "Box", "family_id": "F"}},
  "firmware_families": {"F": {"versions": {"1.0.0": {}, "1.1.0": {}}}}
})";
// Only the versions the checks already have: V2.1.1, and 1.0.0, which equals the device_version
// set in SetUp. No check finds anything newer here.
constexpr const char* CURRENT = R"({
  "apps": {"korvi": {"versions": {"V2.1.1": {}}}},
  "devices": {"d1": {"name": "Box", "family_id": "F"}},
  "firmware_families": {"F": {"versions": {"1.0.0": {}}}}
})";
// Changelog fields of the wrong type, a number and a null. The tests expect this manifest to be
// treated as a failed check and never as an update.
constexpr const char* UNCOPYABLE = R"({
  "apps": {"korvi": {"versions": {"V9": {"changelog": 5}}}},
  "devices": {"d1": {"name": "Box", "family_id": "F"}},
  "firmware_families": {"F": {"versions": {"9.0": {"changelog": null}}}}
})";

class UpdateChecks : public ::testing::Test {
protected:
    // Only plain http is allowed, because the loopback server speaks nothing else. The device
    // fields are set under the lock because workers read them from other threads.
    void SetUp() override {
        http.base_url = server.base_url();
        http.allowed_protocols = "http";
        std::lock_guard lk(shared.lock);
        shared.device_name = "Box";
        shared.device_version = "1.0.0";
    }
    // Each call replaces the reply for the manifest path. A test that never calls it gets a 404.
    void serve(const char* body) { server.route(std::string(LATEST_JSON_PATH), HttpReply::ok(body)); }
    // Fails the calling test when no check started, or when the check did not end within 60
    // seconds.
    static void finish(const WorkerDone& done) {
        ASSERT_TRUE(done);
        ASSERT_TRUE(done->wait_seconds(60));
    }
    testing::LoopbackHttpServer server;
    HttpOptions http;
    SharedState shared;
    WorkerSet workers;  // after what its workers use: joined first
};

TEST_F(UpdateChecks, AutomaticAppCheckPublishesOnlyANewerVersion) {
    // A disabled check starts no worker and sends no request.
    EXPECT_FALSE(_start_update_check(workers, shared, /*disabled=*/true, http));
    EXPECT_EQ(server.request_count(), 0u);

    serve(MANIFEST);
    finish(_start_update_check(workers, shared, false, http));
    {
        std::lock_guard lk(shared.lock);
        ASSERT_TRUE(shared.update_info);
        EXPECT_EQ(shared.update_info->version, "V2.2.0");
        // Cleared so that each body in the loop below must publish on its own to be seen.
        shared.update_info.reset();
    }
    // An unchanged version, a manifest with badly typed fields and a body that is not JSON all
    // leave update_info empty. An automatic check never writes a manual answer.
    for (const char* body : {CURRENT, UNCOPYABLE, "not json"}) {
        serve(body);
        finish(_start_update_check(workers, shared, false, http));
        std::lock_guard lk(shared.lock);
        EXPECT_FALSE(shared.update_info) << body;
        EXPECT_FALSE(shared.manual_update_result);
    }
}

// This overload takes its disabled flag from the "disable_update_check" setting. The setting is
// read again at each start.
TEST_F(UpdateChecks, StartUpCheckReadsItsSetting) {
    testing::TempDir dir;
    Settings settings((dir / "settings.json").string());
    serve(MANIFEST);
    settings.set("disable_update_check", true);
    EXPECT_FALSE(_start_update_check(workers, shared, settings, http));
    settings.set("disable_update_check", false);
    finish(_start_update_check(workers, shared, settings, http));
    std::lock_guard lk(shared.lock);
    EXPECT_TRUE(shared.update_info);
}

// A manual check always writes an answer. UpToDate carries true for a failure (a 404, JSON of the
// wrong shape, or badly typed fields) and false when the versions really are current.
TEST_F(UpdateChecks, ManualAppCheckAlwaysAnswers) {
    const struct {
        const char* body;  // null: nothing served (404)
        ManualUpdateResult want;
    } cases[] = {
        {nullptr, UpToDate{true}},
        {"[]", UpToDate{true}},
        {UNCOPYABLE, UpToDate{true}},
        {CURRENT, UpToDate{false}},
    };
    for (const auto& c : cases) {
        if (c.body) serve(c.body);
        finish(_start_manual_update_check(workers, shared, http));
        std::lock_guard lk(shared.lock);
        ASSERT_TRUE(shared.manual_update_result);
        EXPECT_EQ(*shared.manual_update_result, c.want) << (c.body ? c.body : "404");
        shared.manual_update_result.reset();
        // A manual check answers only through manual_update_result and never publishes to
        // update_info.
        EXPECT_FALSE(shared.update_info);
    }
    serve(MANIFEST);
    finish(_start_manual_update_check(workers, shared, http));
    std::lock_guard lk(shared.lock);
    ASSERT_TRUE(shared.manual_update_result);
    // When a newer version exists, the answer variant holds the UpdateInfo itself.
    const auto* info = std::get_if<UpdateInfo>(&*shared.manual_update_result);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "V2.2.0");
}

TEST_F(UpdateChecks, AutomaticFirmwareCheck) {
    serve(MANIFEST);
    EXPECT_FALSE(start_fw_update_check(workers, shared, /*disabled=*/true, http));
    {
        std::lock_guard lk(shared.lock);
        shared.device_version.clear();
    }
    // An empty device_version stops the automatic firmware check before any request is sent, just
    // as the disabled flag does.
    EXPECT_FALSE(start_fw_update_check(workers, shared, false, http));
    EXPECT_EQ(server.request_count(), 0u);
    {
        std::lock_guard lk(shared.lock);
        shared.device_version = "1.0.0";
    }
    auto done = start_fw_update_check(workers, shared, false, http);
    {
        // The worker uses the copies taken at its start.
        std::lock_guard lk(shared.lock);
        shared.device_name = "Other";
    }
    finish(done);
    std::lock_guard lk(shared.lock);
    ASSERT_TRUE(shared.fw_update_info);
    // Still "Box": the name changed after the start does not reach the result.
    EXPECT_EQ(shared.fw_update_info->device, "Box");
    EXPECT_EQ(shared.fw_update_info->version, "1.1.0");
}

TEST_F(UpdateChecks, ManualFirmwareCheckAlwaysAnswersAndFlagsErrors) {
    const struct {
        const char* body;
        const char* version;
        FwCheckResult want;
    } cases[] = {
        {nullptr, "1.0.0", {false, std::nullopt, true}},
        {UNCOPYABLE, "1.0.0", {false, std::nullopt, true}},
        {CURRENT, "1.0.0", {false, std::nullopt, false}},
        {MANIFEST, "", {false, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        if (c.body) serve(c.body);
        {
            std::lock_guard lk(shared.lock);
            shared.device_version = c.version;
        }
        // Unlike the automatic check, the manual one starts even when device_version is empty, so
        // that it can answer.
        finish(start_fw_manual_check(workers, shared, http));
        std::lock_guard lk(shared.lock);
        ASSERT_TRUE(shared.fw_manual_check_result);
        EXPECT_EQ(*shared.fw_manual_check_result, c.want) << (c.body ? c.body : "404") << " " << c.version;
        shared.fw_manual_check_result.reset();
    }
    serve(MANIFEST);
    {
        std::lock_guard lk(shared.lock);
        shared.device_version = "1.0.0";
    }
    finish(start_fw_manual_check(workers, shared, http));
    std::lock_guard lk(shared.lock);
    ASSERT_TRUE(shared.fw_manual_check_result);
    EXPECT_TRUE(shared.fw_manual_check_result->found);
    EXPECT_FALSE(shared.fw_manual_check_result->error);
    ASSERT_TRUE(shared.fw_manual_check_result->info);
    EXPECT_EQ(shared.fw_manual_check_result->info->version, "1.1.0");
    // The manual firmware check keeps its answer to itself and leaves fw_update_info unset.
    EXPECT_FALSE(shared.fw_update_info);
}

TEST(Worker, AnExceptionIsCaughtAndTheEventStillSet) {
    WorkerSet workers;
    // The exception escapes the body, yet done must still be set, or a waiting caller would hang.
    auto done = workers.start("Thrower", "[Test] ", [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(done->wait_seconds(60));
}

TEST(Worker, TheSetWaitsForItsWorkersAndStartsNoneAfterwards) {
    auto release = std::make_shared<util::Event>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    WorkerDone done;
    {
        WorkerSet workers;
        // The body polls cancel_flag every 10 ms. It can only end once the set's destructor raises
        // that flag, which the checks after the block confirm.
        done = workers.start("Waiter", "[Test] ", [&workers, release, ended] {
            while (!workers.cancel_flag().load()) release->wait_seconds(0.01);
            ended->store(true);
        });
    }
    EXPECT_TRUE(ended->load());
    EXPECT_TRUE(done->is_set());

    WorkerSet closed;
    // After cancel_and_join, start hands back an event that is already set and never runs the
    // function.
    closed.cancel_and_join();
    bool ran = false;
    auto none = closed.start("Late", "[Test] ", [&ran] { ran = true; });
    EXPECT_TRUE(none->is_set());
    EXPECT_FALSE(ran);
}

// A check still fetching when its owner goes away used to run on, holding the
// shared record of an owner that no longer existed.
TEST_F(UpdateChecks, ShutdownEndsAFetchThatTheServerNeverAnswers) {
    // The reply promises 100 bytes of body and then stalls, so the fetch blocks until it is
    // cancelled.
    HttpReply silent = HttpReply::ok("");
    silent.content_length = 100;
    silent.stall = true;
    server.route(std::string(LATEST_JSON_PATH), silent);
    WorkerDone done;
    {
        WorkerSet owner;
        done = _start_manual_update_check(owner, shared, http);
        // Waits up to about ten seconds for the request to arrive, so that the owner's destruction
        // hits a fetch in flight rather than one not yet sent.
        for (int i = 0; i < 10'000 && server.request_count() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(server.request_count(), 1u);
    }
    // The owner's destructor ended the fetch. The check still answered, reporting the cut-off
    // fetch as an error.
    EXPECT_TRUE(done->is_set());
    std::lock_guard lk(shared.lock);
    ASSERT_TRUE(shared.manual_update_result);
    const auto* answer = std::get_if<UpToDate>(&*shared.manual_update_result);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->error);
}

}  // namespace
}  // namespace korvi
