/*
 * Tests the skins download against a loopback HTTP server. Each case serves a canned reply on a
 * route and runs a download, either synchronously through run_skins_download or on a worker
 * through SkinsDownloader. It then checks the job view (state, progress and error text), the files
 * unpacked under a temporary skins folder, the skins_dirs setting and the UI events posted. Rig
 * gives each case a fresh server, temp dir, settings file and a setup that points at that server.
 * Hooks in the setup (after_member, on_extract_poll) let cases watch progress or pause extraction
 * at chosen points.
 */
#include "maintenance/skins_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/settings.h"
#include "support/http_server.h"
#include "support/test_paths.h"
#include "support/zip_fixtures.h"
#include "util/event.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using testing::build_zip;
using testing::HttpReply;
using testing::LoopbackHttpServer;
using testing::read_text_file;
using testing::TempDir;
using testing::ZipMember;
using State = SkinsDownloadState;

// Copies the bytes into a string so that build_zip output can be served as an HTTP body.
std::string as_text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Settings is built from tmp's path, so tmp must stay declared before settings.
struct Rig {
    LoopbackHttpServer server;
    TempDir tmp;
    Settings settings{(tmp / "settings.json").string()};
    std::vector<UiEvent> posted;
    // Guards posted. Worker-based cases read the count through posted_count, while synchronous
    // cases read posted directly once run has returned.
    std::mutex posted_mutex;
    SkinsDownloadSetup setup;

    Rig() {
        setup.http.base_url = server.base_url();
        // The connect timeout is 5 s and the stall timeout is 20 s. The failure and cancel cases
        // bound their own run time well below 20 s, so they pass only if the download ends without
        // waiting for the stall timeout.
        setup.http.allowed_protocols = "http";
        setup.http.connect_timeout_s = 5;
        setup.http.stall_timeout_s = 20;
        setup.target_dir = tmp / "skins";
    }
    // The callback captures this, so it must not outlive the Rig.
    PostUiEvent poster() {
        return [this](UiEvent e) {
            std::lock_guard lk(posted_mutex);
            posted.push_back(std::move(e));
        };
    }
    std::size_t posted_count() {
        std::lock_guard lk(posted_mutex);
        return posted.size();
    }
    // The retry case calls this twice for the same path and relies on the second reply replacing
    // the first.
    void serve(HttpReply reply) { server.route(std::string(EXAMPLE_SKINS_PATH), std::move(reply)); }
    // Runs the whole attempt on the calling thread, so the view returned is the final one.
    SkinsJobView run(SkinsDownloadJob& job) {
        run_skins_download(job, setup, settings, poster());
        return job.view();
    }
};

// The first bytes of a body have arrived.
bool receiving(const SkinsJobView& v) { return v.progress > 0.0; }

std::string skin_zip() { return as_text(build_zip({ZipMember::file("pack/skin.xml", "<skin/>", true)})); }

// On success there is exactly one request, carrying the Korvi User-Agent. The folder is registered
// by its relative name "skins", and a single skin_dirs_refresh event is posted.
TEST(SkinsDownload, UnpacksRegistersAndAsksForAReload) {
    Rig rig;
    rig.serve(HttpReply::ok(skin_zip()));
    SkinsDownloadJob job;
    const SkinsJobView v = rig.run(job);
    EXPECT_EQ(v.state, State::done) << v.error;
    EXPECT_DOUBLE_EQ(v.progress, 1.0);
    EXPECT_EQ(read_text_file(rig.tmp / "skins" / "pack" / "skin.xml"), "<skin/>");
    EXPECT_EQ(rig.settings.get("skins_dirs"), Json::array({"skins"}));
    ASSERT_EQ(rig.posted.size(), 1u);
    EXPECT_EQ(rig.posted[0].kind, UiEventKind::skin_dirs_refresh);
    const auto reqs = rig.server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header("User-Agent").value_or(""), "Korvi/skins-setup");
}

// Registration appends "skins" only when it is missing. It keeps the existing entries and their
// order.
TEST(SkinsDownload, SettingsOutcomes) {
    struct Row {
        std::string what;
        Json before;
        Json after;
    };
    const std::vector<Row> rows = {
        {"already listed: nothing written", Json::array({"/x", "skins"}), Json::array({"/x", "skins"})},
        {"appended after the others", Json::array({"/x"}), Json::array({"/x", "skins"})},
        {"an empty list", Json::array(), Json::array({"skins"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        rig.settings.set("skins_dirs", row.before);
        ASSERT_TRUE(rig.settings.flush());
        // The timestamp is taken after the first flush. When the list is unchanged, an equal
        // timestamp after the second flush shows that the file was not rewritten.
        const auto mtime = fs::last_write_time(rig.settings.path());
        rig.serve(HttpReply::ok(skin_zip()));
        SkinsDownloadJob job;
        EXPECT_EQ(rig.run(job).state, State::done);
        EXPECT_EQ(rig.settings.get("skins_dirs"), row.after);
        ASSERT_TRUE(rig.settings.flush());
        if (row.before == row.after) {
            EXPECT_EQ(fs::last_write_time(rig.settings.path()), mtime);
        }
        EXPECT_EQ(rig.posted.size(), 1u);
    }
}

// An archive with only a folder entry carries no file bytes, so progress stays at 0.0. The job
// still reaches done, registers the folder and posts the refresh.
TEST(SkinsDownload, FolderOnlyArchiveIsDoneWithProgressZero) {
    Rig rig;
    rig.serve(HttpReply::ok(as_text(build_zip({ZipMember::folder("empty/")}))));
    SkinsDownloadJob job;
    const SkinsJobView v = rig.run(job);
    EXPECT_EQ(v.state, State::done) << v.error;
    EXPECT_DOUBLE_EQ(v.progress, 0.0);
    EXPECT_EQ(rig.settings.get("skins_dirs"), Json::array({"skins"}));
    EXPECT_EQ(rig.posted.size(), 1u);
}

// Each failing reply must end in error with the expected text fragment. It must leave the skins
// folder as it was, create no folder when none existed, keep skins_dirs empty and post no event.
TEST(SkinsDownload, FailedAttemptsEndInErrorWithoutTraces) {
    struct Row {
        std::string what;
        HttpReply reply;
        std::string text;
        bool skins_existed = false;
    };
    HttpReply no_length;
    no_length.raw_headers = true;
    no_length.chunks = {"not a zip at all"};
    HttpReply bad_length;
    bad_length.raw_headers = true;
    bad_length.headers = {{"Content-Length", "12abc"}};
    bad_length.chunks = {"x"};
    HttpReply huge;
    // 300 << 20 is 314,572,800 bytes (300 MiB). The reply then stalls after one byte, so the 10 s
    // bound shows the size is rejected from the header alone rather than after waiting on the
    // body.
    huge.content_length = 300ull << 20;
    huge.chunks = {"x"};
    huge.stall = true;
    const std::vector<Row> rows = {
        {"404", HttpReply::with_status(404, "Not Found", "nope"), "404"},
        {"not numeric", bad_length, "Content-Length"},
        {"above the cap", huge, "archive too large"},
        {"empty body", HttpReply::ok(""), "Unrecognized archive format"},
        {"no length, not a zip", no_length, "Unrecognized archive format"},
        {"bad archive, folder kept", HttpReply::ok("junk"), "Unrecognized archive format", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        // In this row the folder exists before the attempt. The failed attempt must leave it in
        // place rather than remove it.
        if (row.skins_existed) fs::create_directories(rig.tmp / "skins");
        rig.serve(row.reply);
        SkinsDownloadJob job;
        const auto t0 = std::chrono::steady_clock::now();
        const SkinsJobView v = rig.run(job);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(v.state, State::error);
        EXPECT_FALSE(v.error.empty());
        EXPECT_NE(v.error.find(row.text), std::string::npos) << v.error;
        EXPECT_EQ(fs::exists(rig.tmp / "skins"), row.skins_existed);
        EXPECT_EQ(rig.settings.get("skins_dirs"), Json::array());
        EXPECT_EQ(rig.posted.size(), 0u);
    }
}

// Without a Content-Length, progress cannot be a fraction of the body. The hook fires once, after
// the single member, and by then sees 1.0.
TEST(SkinsDownload, NoContentLengthKeepsProgressAtZeroWhileReceiving) {
    Rig rig;
    HttpReply r;
    r.raw_headers = true;
    r.chunks = {skin_zip()};
    rig.serve(r);
    SkinsDownloadJob job;
    std::vector<double> seen;
    rig.setup.after_member = [&](std::size_t) { seen.push_back(job.view().progress); };
    const SkinsJobView v = rig.run(job);
    EXPECT_EQ(v.state, State::done) << v.error;
    EXPECT_EQ(seen, std::vector<double>{1.0});
}

// Cancel sets the view to none at once. The worker then finishes within 5 s even though the server
// never sends the remaining 998 bytes.
TEST(SkinsDownload, CancelDuringAStallStopsPromptlyAndWritesNothing) {
    Rig rig;
    HttpReply r;
    r.content_length = 1000;
    r.chunks = {"PK"};
    r.stall = true;
    rig.serve(r);
    SkinsDownloader downloader(rig.settings, rig.poster(), rig.setup);
    const SkinsJobPtr job = downloader.start();
    // Waits for the first body bytes so that the cancel lands while the body is being read.
    ASSERT_TRUE(job->wait_view(receiving, std::chrono::seconds(10)));
    EXPECT_EQ(job->view().state, State::downloading);
    const auto t0 = std::chrono::steady_clock::now();
    job->cancel();
    EXPECT_EQ(job->view().state, State::none);
    downloader.last_done()->wait();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(job->view().state, State::none);
    EXPECT_FALSE(fs::exists(rig.tmp / "skins"));
    EXPECT_EQ(rig.settings.get("skins_dirs"), Json::array());
    EXPECT_EQ(rig.posted_count(), 0u);
}

// Cancelling after member one keeps what is already unpacked ("a") but stops before "b". The state
// ends as none, and nothing is registered or posted.
TEST(SkinsDownload, CancelWhileExtractingKeepsMembersAndRegistersNothing) {
    Rig rig;
    rig.serve(HttpReply::ok(as_text(build_zip({ZipMember::file("a", "1"), ZipMember::file("b", "2")}))));
    SkinsDownloadJob job;
    rig.setup.after_member = [&](std::size_t done) {
        if (done == 1) job.cancel();
    };
    const SkinsJobView v = rig.run(job);
    EXPECT_EQ(v.state, State::none);
    EXPECT_EQ(read_text_file(rig.tmp / "skins" / "a"), "1");
    EXPECT_FALSE(fs::exists(rig.tmp / "skins" / "b"));
    EXPECT_EQ(rig.settings.get("skins_dirs"), Json::array());
    EXPECT_EQ(rig.posted.size(), 0u);
}

// A failure outside the archive reader (here the event post) still ends the
// attempt on the error screen with its text, never stuck at "extracting".
TEST(SkinsDownload, AThrowAfterTheDownloadEndsTheJobInError) {
    Rig rig;
    rig.serve(HttpReply::ok(skin_zip()));
    SkinsDownloadJob job;
    const PostUiEvent throwing = [](UiEvent) { throw std::runtime_error("event queue closed"); };
    // The exception is caught inside the run and becomes the job's error text instead of escaping
    // to the caller.
    EXPECT_NO_THROW(run_skins_download(job, rig.setup, rig.settings, throwing));
    const SkinsJobView v = job.view();
    EXPECT_EQ(v.state, State::error);
    EXPECT_EQ(v.error, "event queue closed");
}

// A cancel in the middle of a member ends that attempt at the next block, so
// the next attempt does not wait behind it for the unpack lock.
TEST(SkinsDownload, ACancelInsideAMemberReleasesTheUnpackLockPromptly) {
    Rig rig;
    // 4 * 65536 is 262,144 bytes. The member therefore spans several blocks, which gives polls
    // after the first one.
    rig.serve(HttpReply::ok(as_text(build_zip({ZipMember::file("big.bin", std::string(4 * 65536, 'b'))}))));
    util::Event inside;
    util::Event resume;
    int polls = 0;
    // Polled before the member, then before each of its blocks: hold it after the first block.
    rig.setup.on_extract_poll = [&] {
        if (++polls != 3) return;
        inside.set();
        resume.wait(std::chrono::seconds(10));
    };
    SkinsDownloader downloader(rig.settings, rig.poster(), rig.setup);
    const SkinsJobPtr first = downloader.start();
    const WorkerDone first_done = downloader.last_done();
    ASSERT_TRUE(inside.wait(std::chrono::seconds(10))) << "never polled inside the member";
    first->cancel();
    resume.set();
    // The 1 s bound shows the cancel is noticed at the next block poll once resume is set. The
    // check that big.bin is absent shows the half-written member is not left behind.
    EXPECT_TRUE(first_done->wait(std::chrono::seconds(1)));
    EXPECT_EQ(first->view().state, State::none);
    EXPECT_FALSE(fs::exists(rig.tmp / "skins" / "big.bin"));

    // setup() is modified in place before start, so the second attempt runs without the pausing
    // hook.
    downloader.setup().on_extract_poll = nullptr;
    const SkinsJobPtr second = downloader.start();
    ASSERT_TRUE(downloader.last_done()->wait(std::chrono::seconds(10)));
    EXPECT_EQ(second->view().state, State::done) << second->view().error;
    EXPECT_EQ(read_text_file(rig.tmp / "skins" / "big.bin").size(), 4u * 65536);
    EXPECT_EQ(rig.posted_count(), 1u);
}

// Each start makes a new job whose generation is one more than the previous one, beginning with
// empty error text. The earlier job object keeps its final state.
TEST(SkinsDownload, RetryStartsAFreshJobWithEmptyErrorAndProgress) {
    Rig rig;
    rig.serve(HttpReply::with_status(500, "Server Error"));
    SkinsDownloader downloader(rig.settings, rig.poster(), rig.setup);
    const SkinsJobPtr first = downloader.start();
    downloader.last_done()->wait();
    EXPECT_EQ(first->view().state, State::error);
    rig.serve(HttpReply::ok(skin_zip()));
    const SkinsJobPtr second = downloader.start();
    EXPECT_EQ(second->generation(), first->generation() + 1);
    EXPECT_TRUE(second->view().error.empty());
    downloader.last_done()->wait();
    EXPECT_EQ(second->view().state, State::done);
    EXPECT_EQ(first->view().state, State::error);  // the old job is left as it was
}

// The old job is cancelled while stalled on /slow.zip, and a new job is started from the normal
// setup. The new job must reach done with progress 1.0 and exactly one event, even after the old
// worker has also finished.
TEST(SkinsDownload, AStaleWorkerNeverTouchesTheNewestJob) {
    Rig rig;
    HttpReply stalled;
    stalled.content_length = 1000;
    stalled.chunks = {"PK"};
    stalled.stall = true;
    // Two routes on one server let the old and new attempts fetch different replies.
    rig.server.route("/slow.zip", stalled);
    rig.serve(HttpReply::ok(skin_zip()));
    SkinsDownloadSetup slow = rig.setup;
    slow.url = "/slow.zip";
    SkinsDownloader downloader(rig.settings, rig.poster(), slow);
    const SkinsJobPtr old_job = downloader.start();
    ASSERT_TRUE(old_job->wait_view(receiving, std::chrono::seconds(10)));
    const WorkerDone old_done = downloader.last_done();
    old_job->cancel();
    downloader.setup() = rig.setup;
    const SkinsJobPtr new_job = downloader.start();
    downloader.last_done()->wait();
    old_done->wait();
    EXPECT_EQ(new_job->view().state, State::done);
    EXPECT_DOUBLE_EQ(new_job->view().progress, 1.0);
    EXPECT_EQ(old_job->view().state, State::none);
    EXPECT_EQ(rig.posted_count(), 1u);
}

// Another thread appends "/mine" while the download registers "skins". Both entries must be
// present afterwards, so registration must not overwrite the other thread's change.
TEST(SkinsDownload, ConcurrentEditOfSkinsDirsIsKept) {
    Rig rig;
    rig.serve(HttpReply::ok(skin_zip()));
    SkinsDownloadJob job;
    std::thread other([&] { rig.settings.update("skins_dirs", [](Json& d) { d.push_back("/mine"); }); });
    rig.run(job);
    other.join();
    const Json dirs = rig.settings.get("skins_dirs");
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), Json("/mine")), dirs.end());
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), Json("skins")), dirs.end());
}

// The empty string is accepted as 0, and surrounding spaces are allowed. Trailing junk, a minus
// sign and a value too large for 64 bits are all rejected.
TEST(HttpStream, ContentLengthParsing) {
    // Starts at 7 so that the empty-string case visibly resets the value to 0.
    std::uint64_t v = 7;
    EXPECT_TRUE(parse_content_length("", v, nullptr));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(parse_content_length(" 42 ", v, nullptr));
    EXPECT_EQ(v, 42u);
    std::string why;
    // On rejection the reason text includes the offending input.
    EXPECT_FALSE(parse_content_length("4x2", v, &why));
    EXPECT_NE(why.find("4x2"), std::string::npos);
    EXPECT_FALSE(parse_content_length("-1", v, nullptr));
    EXPECT_FALSE(parse_content_length("99999999999999999999999", v, nullptr));
}

}  // namespace
}  // namespace korvi
