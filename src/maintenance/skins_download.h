#pragma once
// The example skins download: fetch the archive, unpack it into the skins
// folder, register that folder in `skins_dirs` and ask for a catalog reload.
// Each attempt runs on a worker thread of its own ("SkinsDownload") and
// reports only into its own job object.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logic/ui_event.h"
#include "maintenance/http_stream.h"
#include "maintenance/site.h"
#include "maintenance/skins_archive.h"
#include "maintenance/skins_job.h"
#include "maintenance/worker.h"

namespace korvi {

class Settings;

struct SkinsDownloadSetup {
    std::string url = std::string(EXAMPLE_SKINS_PATH);  // relative to http.base_url
    HttpStreamOptions http = default_http();
    std::filesystem::path target_dir;  // <application folder>/skins
    ExtractLimits limits;
    // Runs after each member is processed; tests cancel or pause here.
    std::function<void(std::size_t done)> after_member;
    // Runs each time the extraction asks whether to go on (before each member
    // and between the blocks of one), with the unpack lock held; tests cancel
    // or pause here.
    std::function<void()> on_extract_poll;

    static HttpStreamOptions default_http() {
        HttpStreamOptions o;
        o.user_agent = "Korvi/skins-setup";
        return o;
    }
};

using PostUiEvent = std::function<void(UiEvent)>;

// One attempt, on the calling thread. Never throws: any failure ends the job
// in error with its text.
void run_skins_download(SkinsDownloadJob& job, const SkinsDownloadSetup& setup, Settings& settings,
                        const PostUiEvent& post);

// Starts attempts and outlives them: destroying it cancels every job it
// started and waits for their workers.
class SkinsDownloader {
public:
    // start_thread: the workers' threads (empty: std::thread); a test puts in one that fails.
    SkinsDownloader(Settings& settings, PostUiEvent post, SkinsDownloadSetup setup, ThreadStarter start_thread = {});
    ~SkinsDownloader();
    SkinsDownloader(const SkinsDownloader&) = delete;
    SkinsDownloader& operator=(const SkinsDownloader&) = delete;

    // A new job (generation one above the last) with its worker running; when
    // no worker can be started the job is already in error, with the reason.
    SkinsJobPtr start();
    // The done event of the newest worker (null before the first start).
    WorkerDone last_done() const;
    SkinsDownloadSetup& setup() { return _setup; }

private:
    Settings& _settings;
    PostUiEvent _post;
    SkinsDownloadSetup _setup;
    mutable std::mutex _mutex;
    std::uint64_t _generation = 0;
    std::vector<std::weak_ptr<SkinsDownloadJob>> _jobs;
    WorkerDone _last_done;
    WorkerSet _workers;  // last: joined before the rest goes
};

}  // namespace korvi
