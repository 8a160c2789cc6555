#pragma once
// The logic thread's side of the user interface: every UiEvent the render
// thread, the dialog loop and the workers post is routed here, before a
// connection (the whole queue per call) and while streaming (one event per
// step). Install with LogicThread::set_ui_handler before start().
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logic/logic_seams.h"
#include "logic/ui_event.h"
#include "util/status_colors.h"

namespace korvi {

struct UiDispatchConfig {
    // Base of relative skin directories; empty: app_base_dir().
    std::string base_dir;
    // Where the firmware download saves; empty: <base_dir>/firmware. Only files
    // in here are deleted after their flash.
    std::filesystem::path fw_download_dir;
    // Reloads the skin catalog; null: reloads fail. Must outlive the dispatch.
    SkinCatalogLoader* skin_loader = nullptr;
};


class UiDispatch final : public UiEventHandler {
public:
    explicit UiDispatch(UiDispatchConfig config = {});
    UiDispatch(const UiDispatch&) = delete;
    UiDispatch& operator=(const UiDispatch&) = delete;

    void drain_preconnect(LogicContext& logic) override;
    std::optional<StreamEnd> stream_step(LogicContext& logic, StreamLocals& locals) override;

    // One event by each dispatcher's column; the value ends the stream loop.
    // Preconnect: true when the drain must return (exit_app).
    bool handle_preconnect(LogicContext& logic, const UiEvent& event);
    std::optional<StreamEnd> handle_streaming(LogicContext& logic, StreamLocals& locals, const UiEvent& event);

    // Native-dialog requests and the name answer.
    void _ui_open_skin_dir_dialog(LogicContext& logic, const std::string& mode, std::int64_t idx = -1);
    void _ui_open_keybind_name_dialog(LogicContext& logic, const std::string& initial = "", std::uint64_t token = 0);
    void _handle_keybind_name_result(LogicContext& logic, const UiKeybindNameResult& result);

    const std::string& base_dir() const { return base_dir_; }
    const std::filesystem::path& fw_download_dir() const { return fw_download_dir_; }

private:
    // Handlers both dispatchers share; the value is the streaming result.
    std::optional<StreamEnd> handle_common(LogicContext& logic, const UiEvent& event, bool streaming);
    void select_port(LogicContext& logic, const UiEvent& event);
    void deselect_port(LogicContext& logic);
    void exit_app(LogicContext& logic);
    std::optional<StreamEnd> fw_file_answer(LogicContext& logic, const UiEvent& event, bool streaming);
    std::optional<StreamEnd> flash_downloaded(LogicContext& logic, const UiEvent& event);
    void start_download(LogicContext& logic, const UiEvent& event);
    bool inside_download_dir(const std::filesystem::path& file) const;

    std::string base_dir_;
    std::filesystem::path fw_download_dir_;
    NullSkinCatalogLoader no_skin_loader_;
    SkinCatalogLoader* skin_loader_;  // never null
};

// The flash did not start (a MemPak operation runs, or the file failed its
// checks before any device traffic): the link was not touched.
bool fw_update_refused(FwUpdateOutcome outcome);

}  // namespace korvi
