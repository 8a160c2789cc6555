/*
 * Runs the example skins download on a worker. The archive is streamed into memory, then the
 * process-wide unpack lock is taken and extract_zip unpacks it into the target folder. "skins" is
 * added to skins_dirs when missing, and a refresh event is posted. Each attempt writes only
 * through its own job, which refuses writes once cancelled. SkinsDownloader makes one job per
 * start and keeps weak references to the jobs, so its destructor can cancel the live ones before
 * it joins their workers.
 */
#include "maintenance/skins_download.h"

#include <system_error>

#include "app/settings.h"
#include "util/debug.h"
#include "util/path_text.h"

namespace korvi {

namespace {

namespace fs = std::filesystem;

// Unpacking and registering the folder run one attempt at a time, so two
// workers (a stale one included) never interleave in one folder.
std::mutex& unpack_mutex() {
    // A function-local static: every SkinsDownloader in the process shares this one lock.
    static std::mutex m;
    return m;
}

// Holds nothing but folders (links and files count as content).
bool holds_no_files(const fs::path& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        // symlink_status with no follow option: a link to a folder counts as content and is not
        // descended. An iteration error ends the loop and makes the result false, so a folder that
        // cannot be read is kept.
        if (it->symlink_status(ec).type() != fs::file_type::directory) return false;
    }
    return !ec;
}

void attempt(SkinsDownloadJob& job, const SkinsDownloadSetup& setup, Settings& settings, const PostUiEvent& post) {
    // False when the job was cancelled before the worker ran; the attempt then ends without
    // touching the view.
    if (!job.begin_phase(SkinsDownloadState::downloading)) return;

    std::vector<std::uint8_t> archive;
    std::uint64_t announced = 0;
    HttpStreamOptions http = setup.http;
    http.cancel = job.cancel_flag();
    HttpStreamCallbacks cb;
    cb.on_start = [&](std::uint64_t size) {
        announced = size;
        // A size of 0 means the server announced none, so nothing is reserved.
        if (size > 0) archive.reserve(static_cast<std::size_t>(size));
        return true;
    };
    cb.on_chunk = [&](std::span<const std::uint8_t> piece) {
        archive.insert(archive.end(), piece.begin(), piece.end());
        // Only with an announced size, e.g. 3 MiB received of 12 MiB gives 0.25.
        if (announced > 0) job.set_progress(static_cast<double>(archive.size()) / static_cast<double>(announced));
        // Returning false stops the transfer.
        return !job.cancelled();
    };
    const HttpStreamResult got = http_get_stream(setup.url, http, cb);
    // A cancelled transfer ends quietly whatever its result says; the view already shows the
    // choice.
    if (job.cancelled()) return;
    if (got.end != HttpStreamEnd::complete) {
        job.fail(got.error);
        return;
    }

    // Held through extraction and registration, until the attempt returns.
    std::lock_guard unpack(unpack_mutex());
    if (!job.begin_phase(SkinsDownloadState::extracting)) return;
    const fs::path& target = setup.target_dir;
    std::error_code ec;
    // A dangling link at the target counts as existing, so nothing is created over it.
    const bool existed = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
    // False without an error code means the folder already exists, e.g. another process made it
    // between the two calls; that is not a failure.
    if (!existed && !fs::create_directories(target, ec) && ec) {
        job.fail(util::u8_text(target) + ": " + ec.message());
        return;
    }
    // An attempt that leaves the folder it made without files takes it away
    // again, or the first-run wizard would never come back.
    auto tidy = [&] {
        // Only a folder this attempt made is removed, and any error from the removal is ignored.
        if (!existed && holds_no_files(target)) fs::remove_all(target, ec);
    };

    ExtractHooks hooks;
    hooks.keep_going = [&] {
        if (setup.on_extract_poll) setup.on_extract_poll();
        return !job.cancelled();
    };
    hooks.progress = [&](std::size_t done, std::size_t count) {
        job.set_progress(static_cast<double>(done) / static_cast<double>(count));
        if (setup.after_member) setup.after_member(done);
    };
    const ExtractOutcome out = extract_zip(archive, target, setup.limits, hooks);
    // clear keeps the capacity; shrink_to_fit frees the archive's memory before the settings work.
    archive.clear();
    archive.shrink_to_fit();
    // A cancelled extraction only tidies: fail would be refused anyway.
    if (out.end != ExtractOutcome::End::complete) {
        tidy();
        if (out.end == ExtractOutcome::End::failed) job.fail(out.error);
        return;
    }
    // Skipped members do not fail the attempt; they are only logged.
    if (out.skipped > 0) util::dbg("[Skins] ", std::to_string(out.skipped) + " archive members not written");

    bool ok = true;
    // Checked first so a folder already registered causes no settings write.
    const bool present = [&] {
        const Json dirs = settings.get("skins_dirs", Json::array());
        if (!dirs.is_array()) return false;
        for (const auto& d : dirs)
            if (d.is_string() && d.get<std::string>() == "skins") return true;
        return false;
    }();
    if (!present) {
        // The lambda checks again, so a "skins" added between the get and this update is not
        // doubled. A value that is not an array is replaced by one.
        ok = settings.update("skins_dirs", [](Json& dirs) {
            if (!dirs.is_array()) dirs = Json::array();
            for (const auto& d : dirs)
                if (d.is_string() && d.get<std::string>() == "skins") return;
            dirs.push_back("skins");
        });
    }
    // The attempt still finishes and the catalog is still refreshed.
    if (!ok) util::dbg("[Skins] ", "skins_dirs could not be saved; it stays set for this session");
    post(UiEvent{UiEventKind::skin_dirs_refresh, {}});
    job.finish();
}

}  // namespace

void run_skins_download(SkinsDownloadJob& job, const SkinsDownloadSetup& setup, Settings& settings,
                        const PostUiEvent& post) {
    // Whatever goes wrong ends the attempt on the error screen; an exception
    // left to the worker would only be logged, and the wizard would wait for ever.
    try {
        attempt(job, setup, settings, post);
    } catch (const std::exception& e) {
        util::dbg("[Skins] ", std::string("download failed: ") + e.what());
        job.fail(e.what());
    } catch (...) {
        util::dbg("[Skins] ", "download failed: unknown exception");
        job.fail("unknown error");
    }
}

SkinsDownloader::SkinsDownloader(Settings& settings, PostUiEvent post, SkinsDownloadSetup setup,
                                 ThreadStarter start_thread)
    : _settings(settings), _post(std::move(post)), _setup(std::move(setup)), _workers(std::move(start_thread)) {}

SkinsDownloader::~SkinsDownloader() {
    {
        std::lock_guard lk(_mutex);
        for (auto& w : _jobs)
            if (auto job = w.lock()) job->cancel();
    }
    _workers.cancel_and_join();
}

SkinsJobPtr SkinsDownloader::start() {
    std::lock_guard lk(_mutex);
    // Pre-increment: the first job has generation 1.
    auto job = std::make_shared<SkinsDownloadJob>(++_generation);
    // Expired entries are pruned on each start, so the list does not grow over a long session.
    std::erase_if(_jobs, [](const auto& w) { return w.expired(); });
    _jobs.push_back(job);
    // A copy: later changes through setup() do not reach a running worker.
    SkinsDownloadSetup setup = _setup;
    _last_done = _workers.start(
        "SkinsDownload", "[Skins] ",
        [this, job, setup = std::move(setup)] { run_skins_download(*job, setup, _settings, _post); },
        // A job left at none would show the choice again, as if Download did nothing.
        [job](const std::string& why) { job->fail("the download could not start: " + why); });
    return job;
}

WorkerDone SkinsDownloader::last_done() const {
    std::lock_guard lk(_mutex);
    return _last_done;
}

}  // namespace korvi
