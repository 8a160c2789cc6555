#pragma once
// One attempt at fetching the example skins: what the wizard shows of it and
// the only thing its worker writes. The wizard's record points at the newest
// job; every start makes a new one with its own cancel flag and generation, so
// a cancelled or outdated worker only ever writes into its own, unseen job.
// Header-only: the dialogs read it without linking the worker.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace korvi {

enum class SkinsDownloadState { none, downloading, extracting, error, done };

struct SkinsJobView {
    SkinsDownloadState state = SkinsDownloadState::none;
    double progress = 0.0;
    std::string error;
};

class SkinsDownloadJob {
public:
    explicit SkinsDownloadJob(std::uint64_t generation = 0) : _generation(generation) {}
    SkinsDownloadJob(const SkinsDownloadJob&) = delete;
    SkinsDownloadJob& operator=(const SkinsDownloadJob&) = delete;

    std::uint64_t generation() const { return _generation; }

    // One consistent copy, taken once per frame by the drawer.
    SkinsJobView view() const {
        std::lock_guard lk(_mutex);
        return _view;
    }
    // Waits until the view satisfies pred (checked at once and after every
    // change) or the time-out passes; returns the last check.
    template <class Pred>
    bool wait_view(Pred pred, std::chrono::nanoseconds timeout) const {
        std::unique_lock lk(_mutex);
        return _changed.wait_for(lk, timeout, [&] { return pred(_view); });
    }
    bool running() const {
        const SkinsDownloadState s = view().state;
        return s == SkinsDownloadState::downloading || s == SkinsDownloadState::extracting;
    }

    // The Cancel button: raises the flag and shows the choice screen at once.
    void cancel() {
        std::lock_guard lk(_mutex);
        _cancel.store(true);
        _view.state = SkinsDownloadState::none;
        _changed.notify_all();
    }
    bool cancelled() const { return _cancel.load(); }
    // For the HTTP client's polling; lives as long as the job.
    const std::atomic<bool>* cancel_flag() const { return &_cancel; }

    // The worker's writes. Each is refused (false) once the job is cancelled,
    // so a stopped worker never changes what the wizard shows.
    bool begin_phase(SkinsDownloadState state) {
        std::lock_guard lk(_mutex);
        if (_cancel.load()) return false;
        _view.state = state;
        _view.progress = 0.0;
        if (state == SkinsDownloadState::downloading) _view.error.clear();
        _changed.notify_all();
        return true;
    }
    bool set_progress(double progress) {
        std::lock_guard lk(_mutex);
        if (_cancel.load()) return false;
        _view.progress = progress;
        _changed.notify_all();
        return true;
    }
    bool fail(std::string error) {
        std::lock_guard lk(_mutex);
        if (_cancel.load()) return false;
        _view.state = SkinsDownloadState::error;
        _view.error = std::move(error);
        _changed.notify_all();
        return true;
    }
    bool finish() {
        std::lock_guard lk(_mutex);
        if (_cancel.load()) return false;
        _view.state = SkinsDownloadState::done;
        _changed.notify_all();
        return true;
    }

private:
    const std::uint64_t _generation;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    SkinsJobView _view;
    std::atomic<bool> _cancel{false};
};

using SkinsJobPtr = std::shared_ptr<SkinsDownloadJob>;

}  // namespace korvi
