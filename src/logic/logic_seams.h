#pragma once
// The seams through which the rest of the program plugs into the logic
// thread: the render thread, the user-interface event dispatch and the
// device maintenance operations. Each has a do-nothing default, so the
// thread runs (and is tested) without them.
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

class LogicContext;
class Skin;  // skins/skin.h

// The skin catalog as skins/catalog.h spells it; the same type.
using SkinCatalog = std::vector<std::shared_ptr<Skin>>;

// What the skin-settings prune needs to know of one loaded skin.
struct LoadedSkinNames {
    struct Background {
        std::string identity;
        std::string rel_image;
        std::string name;
    };
    std::string rel_dir;
    std::vector<Background> backgrounds;
};

// A freshly loaded catalog: `skins` goes to the render thread as it is,
// names[i] describes skins[i].
struct LoadedCatalog {
    SkinCatalog skins;
    std::vector<LoadedSkinNames> names;
};

// Loads the skin catalog for a reload on the logic thread. The program wires
// the skin engine's loader, so this library does not link it. May throw.
class SkinCatalogLoader {
public:
    virtual ~SkinCatalogLoader() = default;
    // Every skin below `skins_dirs` (relative entries against `base_dir`).
    virtual LoadedCatalog load(const std::vector<std::string>& skins_dirs, const std::string& base_dir) = 0;
};

// No loader wired: a reload fails and says so, leaving the skin settings alone
// (an empty catalog would prune them all).
class NullSkinCatalogLoader final : public SkinCatalogLoader {
public:
    LoadedCatalog load(const std::vector<std::string>&, const std::string&) override {
        throw std::runtime_error("no skin loader");
    }
};

// How a stream loop ended.
enum class StreamEnd { disconnected, reinit, reconnect };
std::string_view stream_end_name(StreamEnd end);

// Local state of one run of the stream loop, shared with the UI-event step
// (which keeps its merged menu-cursor parameters here).
struct StreamLocals {
    std::optional<std::vector<std::uint8_t>> pending_cursor;
    std::int64_t last_ui_ns = 0;
    std::int64_t perf_last_ns = 0;
    std::int64_t perf_pkts = 0;
    std::int64_t last_keepalive_ns = 0;
    std::int64_t now_ns = 0;  // the pass's one clock reading
};

// The render thread as the logic thread sees it.
class RenderLink {
public:
    virtual ~RenderLink() = default;
    // Asks the render thread to end its loop; never blocks.
    virtual void set_quit() = 0;
    // Hands over a freshly loaded catalog and the controller type whose skin
    // to show (empty: none); replaces a hand-over not yet taken. Only stores
    // them: the render thread installs the catalog on its next frame.
    virtual void request_catalog_refresh(SkinCatalog skins, std::string active_ctrl) {
        (void)skins;
        (void)active_ctrl;
    }
    // Zeroes the counters of the skin on show, if any. The render thread does
    // the zeroing between frames, so it never races the drawing.
    virtual void reset_shown_skin_counters() {}
};

// No render thread wired (tests, a headless run): every call does nothing.
class NullRenderLink final : public RenderLink {
public:
    void set_quit() override {}
};

// Handles UiEvents. drain_preconnect empties the queue (WAITING_PORT,
// CONNECTING); stream_step takes at most one event per call and may end the
// stream loop. The default handler (no handler installed) drops every event.
class UiEventHandler {
public:
    virtual ~UiEventHandler() = default;
    virtual void drain_preconnect(LogicContext& logic) = 0;
    virtual std::optional<StreamEnd> stream_step(LogicContext& logic, StreamLocals& locals) = 0;
};

// No dispatch installed: the queue is emptied so nothing piles up.
class NullUiEventHandler final : public UiEventHandler {
public:
    void drain_preconnect(LogicContext& logic) override;
    std::optional<StreamEnd> stream_step(LogicContext& logic, StreamLocals& locals) override;
};

// How a firmware flash ended, for the flash handlers: `busy` (a MemPak
// operation runs) and `file_rejected` (no device traffic yet) leave the link
// alone; after `page_failed` the device may sit in its bootloader, so a
// downloaded file is kept for a flash from file.
enum class FwUpdateOutcome { busy, file_rejected, wrong_device, no_bootloader, page_failed, complete };

// Device maintenance and update checks, which run on the logic thread (or on
// workers it starts) and use its command channel, status and dialog guard.
// Reached through LogicContext::maintenance(); with none installed
// NullMaintenanceOps takes the calls.
class MaintenanceOps {
public:
    virtual ~MaintenanceOps() = default;
    virtual void _start_fw_update_check() = 0;
    virtual void _ui_open_pak_dialog(const std::string& cmd_prefix, const std::string& mode) = 0;
    virtual void _do_pak_op(const std::string& path, const std::vector<std::uint8_t>& cmd_prefix,
                            const std::string& mode) = 0;
    // pak_dialog_result with a path: sets _pak_op_running and starts the worker
    // that runs _do_pak_op; false (request dropped) while one runs.
    virtual bool _start_pak_op(const std::string& path, const std::string& cmd_prefix, const std::string& mode) = 0;
    virtual bool _pak_op_running() const = 0;
    virtual void _ui_open_fw_dialog() = 0;
    virtual std::string _download_firmware(const std::string& url) = 0;
    // Runs _download_firmware on a worker of its own; `done` is given, on that
    // worker, the file's path, or nothing when the download failed. It always
    // answers: when no worker can run (shutting down, no thread to be had),
    // `done` is given nothing at once, on the caller's thread, and a line is logged.
    virtual void _start_fw_download(const std::string& url, std::function<void(const std::string& path)> done) = 0;
    virtual FwUpdateOutcome _do_fw_update(const std::string& path) = 0;
    virtual void _start_fw_manual_check() = 0;
    virtual void _start_manual_update_check() = 0;
};

// No maintenance wired: nothing runs, nothing is flashed and the link is left
// alone; the automatic firmware check says so in the debug log. Test fakes
// derive from it and override what they watch.
class NullMaintenanceOps : public MaintenanceOps {
public:
    void _start_fw_update_check() override;
    void _ui_open_pak_dialog(const std::string&, const std::string&) override {}
    void _do_pak_op(const std::string&, const std::vector<std::uint8_t>&, const std::string&) override {}
    bool _start_pak_op(const std::string&, const std::string&, const std::string&) override { return false; }
    bool _pak_op_running() const override { return false; }
    void _ui_open_fw_dialog() override {}
    std::string _download_firmware(const std::string&) override { return {}; }
    // No worker to own: what _download_firmware gives, at once.
    void _start_fw_download(const std::string& url, std::function<void(const std::string& path)> done) override {
        done(_download_firmware(url));
    }
    FwUpdateOutcome _do_fw_update(const std::string&) override { return FwUpdateOutcome::file_rejected; }
    void _start_fw_manual_check() override {}
    void _start_manual_update_check() override {}
};

}  // namespace korvi
