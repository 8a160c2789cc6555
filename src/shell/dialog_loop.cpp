/*
 * Serves the logic thread's dialog requests on the thread that runs the native dialogs. DialogLoop
 * takes a UiMainOp from one queue, shows the matching dialog and posts the answer as a UiEvent on
 * another queue, with AnswerOnce ensuring one answer per request. The constructor installs the
 * dialogs' waker as listener on the request queue and the quit event, so a blocking event wait
 * returns when either changes, and the destructor removes those listeners. Windows that answer
 * later, after serve has returned, keep their AnswerOnce alive by shared_ptr inside their
 * callbacks.
 */
#include "shell/dialog_loop.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/constants.h"
#include "app/paths.h"
#include "app/settings_normalize.h"
#include "maintenance/mempak.h"
#include "shell/log_tag.h"
#include "util/debug.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace korvi {

namespace {

// Posts one answer, once. Whatever path a request takes (answered, failed,
// thrown, a window destroyed unanswered), the last owner's release posts the
// fallback if nothing was posted before, so the logic thread's dialog guard
// is always released and never twice.
// Once the program is quitting nothing is posted at all: a chooser left open
// through the shutdown must not start a MemPak write or a flash under it.
class AnswerOnce {
public:
    AnswerOnce(util::Queue<UiEvent>& queue, const util::Event& quit, UiEvent fallback)
        : queue_(queue), quit_(quit), fallback_(std::move(fallback)) {}
    // Posts the fallback unless an answer came first; exceptions are swallowed because a
    // destructor must not throw.
    ~AnswerOnce() {
        try {
            answer(std::move(fallback_));
        } catch (...) {
        }
    }
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;

    // answered_ is set before the quit test, so a suppressed answer also stops the fallback from
    // being posted later.
    void answer(UiEvent ev) {
        if (answered_) return;
        answered_ = true;
        if (quit_.is_set()) return;
        queue_.put(std::move(ev));
    }

private:
    util::Queue<UiEvent>& queue_;
    const util::Event& quit_;
    UiEvent fallback_;
    bool answered_ = false;  // touched on the main thread only
};

const std::vector<FileType>& firmware_types() {
    static const std::vector<FileType> types{{"Firmware binary", "*.bin"}, {"All files", "*.*"}};
    return types;
}
const std::vector<FileType>& mempak_open_types() {
    static const std::vector<FileType> types{{"N64 Memory Pak", "*.mpk"}, {"All files", "*.*"}};
    return types;
}
const std::vector<FileType>& mempak_save_types() {
    // Saving offers only the .mpk type, with no "All files" choice.
    static const std::vector<FileType> types{{"N64 Memory Pak", "*.mpk"}};
    return types;
}

UiEvent pak_answer(const PickPakOp& op, std::string path, std::string refusal = "") {
    return UiEvent{UiEventKind::pak_dialog_result,
                   UiPakDialogResult{op.cmd_prefix, op.mode, std::move(path), std::move(refusal)}};
}

// Clamps to a colour byte, e.g. 300 becomes 255 and -5 becomes 0.
int clamp_component(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

// A cancel gives "". An accepted name is sanitized, then trimmed, then cut to
// KEYBIND_NAME_MAX_CHARS.
std::string keybind_name_from(bool accepted, const std::string& text) {
    if (!accepted) return "";
    return util::utf8_cut(trim_text(util::utf8_sanitize(text)), KEYBIND_NAME_MAX_CHARS);
}

// A relative text is resolved against base_dir. Blank text, or a path that is not an existing
// directory, falls back to base_dir itself.
std::string _current_initial_dir(const std::string& text, const std::string& base_dir) {
    const std::string trimmed = trim_text(text);
    if (!trimmed.empty()) {
        const PathFlavor flavor = native_path_flavor();
        const std::string probe = is_absolute_path(trimmed, flavor) ? trimmed : join_path(base_dir, trimmed, flavor);
        std::error_code ec;
        if (std::filesystem::is_directory(util::u8_path(probe), ec)) return probe;
    }
    return base_dir;
}

DialogLoop::DialogLoop(NativeDialogs& dialogs, util::Queue<UiMainOp>& ui_main_queue,
                       util::Queue<UiEvent>& ui_event_queue, const util::Event& quit, std::string base_dir,
                       DialogLoopLinks links)
    : dialogs_(dialogs),
      ops_(ui_main_queue),
      answers_(ui_event_queue),
      quit_(quit),
      base_dir_(std::move(base_dir)),
      links_(std::move(links)) {
    ops_.set_listener(dialogs_.waker());
    quit_.set_listener(dialogs_.waker());
    if (links_.raise_request) links_.raise_request->set_listener(dialogs_.raiser());
}

DialogLoop::~DialogLoop() {
    ops_.set_listener(nullptr);
    quit_.set_listener(nullptr);
    if (links_.raise_request) links_.raise_request->set_listener(nullptr);
}

void DialogLoop::run() {
    while (run_pass(true)) {
    }
}

// At most one request is served per pass. After serving, events are processed without blocking, so
// a second queued request is reached at once.
bool DialogLoop::run_pass(bool may_block) {
    if (quit_.is_set()) return false;
    bool served = false;
    try {
        if (auto op = ops_.get_nowait()) {
            serve(*op);
            served = true;
        }
    } catch (...) {
        // A request that cannot even be taken is dropped; its own handling answers what it owes.
    }
    // A put or a quit that lands after these tests still wakes the wait below.
    const bool block = may_block && !served && ops_.empty() && !quit_.is_set();
    try {
        dialogs_.process_events(block);
    } catch (...) {
    }
    return true;
}

void DialogLoop::serve(const UiMainOp& op) {
    // Told each time: the window may come up after the loop started. A dialog
    // without an owner is still shown (and answered).
    try {
        if (links_.main_window) dialogs_.set_owner(links_.main_window());
    } catch (...) {
        _dbg("Dialog owner not set: " + util::current_exception_text());
    }
    try {
        switch (op.op) {
            case UiMainOpKind::pick_fw: _pick_fw(); break;
            case UiMainOpKind::pick_pak: _pick_pak(op.payload); break;
            case UiMainOpKind::edit_keybind_name: _edit_keybind_name(op.payload); break;
            case UiMainOpKind::edit_skin_dir: _edit_skin_dir(op.payload); break;
            case UiMainOpKind::pick_skin_bg_color: _pick_skin_bg_color(op.payload); break;
            case UiMainOpKind::show_about: _show_about(); break;
        }
        // Anything else is not ours to answer.
    } catch (...) {
        // Each guarded request has answered through its AnswerOnce by now.
    }
}

void DialogLoop::_pick_fw() {
    AnswerOnce answer(answers_, quit_, UiEvent{UiEventKind::fw_dialog_result, UiPath{""}});
    auto chosen = dialogs_.open_file("Select firmware .bin file", firmware_types());
    if (chosen.error) _dbg("Firmware file dialog failed: " + *chosen.error);
    // A failed dialog answers an empty path, the same answer as a cancel.
    answer.answer(UiEvent{UiEventKind::fw_dialog_result, UiPath{chosen.error ? "" : chosen.value}});
}

void DialogLoop::_pick_pak(const UiMainPayload& payload) {
    // A payload of another type falls back to a read with an empty prefix.
    PickPakOp op{"", "read"};
    if (const auto* p = std::get_if<PickPakOp>(&payload)) op = *p;
    AnswerOnce answer(answers_, quit_, pak_answer(op, ""));
    std::string path;
    // "write" picks an existing file to write to the pak; every other mode saves a dump.
    if (op.mode == "write") {
        auto chosen = dialogs_.open_file("Select MemPak File", mempak_open_types());
        if (chosen.error) _dbg("MemPak file dialog failed: " + *chosen.error);
        // Quitting while the chooser was open: ask nothing more.
        if (quit_.is_set()) return;
        if (!chosen.error && !chosen.value.empty()) {
            // The worker's own check, before the question: a wrong file is refused at once.
            if (auto wrong = _check_mempak_file_size(chosen.value)) return answer.answer(pak_answer(op, "", *wrong));
            auto yes = dialogs_.ask_yes_no("Confirm Write", "This will overwrite the MemPak contents.\n\nContinue?");
            if (yes.error) _dbg("MemPak overwrite question failed: " + *yes.error);
            // Only a clear yes keeps the path; a no or a failed question answers an empty path.
            if (!yes.error && yes.value) path = chosen.value;
        }
    } else {
        auto chosen = dialogs_.save_file("Save MemPak Dump", ".mpk", mempak_save_types());
        if (chosen.error) _dbg("MemPak save dialog failed: " + *chosen.error);
        if (!chosen.error) path = chosen.value;
    }
    answer.answer(pak_answer(op, std::move(path)));
}

void DialogLoop::_edit_keybind_name(const UiMainPayload& payload) {
    std::string initial;
    std::uint64_t token = 0;
    // Without a matching payload, the window starts empty and answers with token 0.
    if (const auto* p = std::get_if<EditKeybindNameOp>(&payload)) initial = p->initial, token = p->token;
    const UiEvent cancelled{UiEventKind::keybind_name_result, UiKeybindNameResult{false, "", token}};
    // The callback may run after this method returns. Whichever copy of the pointer goes last, the
    // window's or this one, posts the cancel if nothing was answered.
    auto answer = std::make_shared<AnswerOnce>(answers_, quit_, cancelled);
    DialogError err;
    try {
        err = dialogs_.open_name_window(initial, [answer, token](bool accepted, std::string text) {
            answer->answer(UiEvent{UiEventKind::keybind_name_result,
                                   UiKeybindNameResult{accepted, keybind_name_from(accepted, text), token}});
        });
    } catch (...) {
        err = util::current_exception_text();
    }
    // The cancel is posted at once; a later callback is then ignored because the request is
    // already answered.
    if (err) {
        _dbg("Keybinding name dialog failed: " + *err);
        answer->answer(cancelled);
    }
}

void DialogLoop::_edit_skin_dir(const UiMainPayload& payload) {
    EditSkinDirOp op{"add", -1, ""};
    if (const auto* p = std::get_if<EditSkinDirOp>(&payload)) op = *p;
    const UiEvent cancelled{UiEventKind::skin_dir_dialog_result, UiSkinDirDialogResult{op.mode, op.idx, ""}};
    auto answer = std::make_shared<AnswerOnce>(answers_, quit_, cancelled);
    DialogError err;
    try {
        // The first callback maps the typed text to the browse start directory, capturing
        // base_dir_ by value; the second answers with the chosen path.
        err = dialogs_.open_skin_dir_window(
            op.initial, [base = base_dir_](const std::string& text) { return _current_initial_dir(text, base); },
            [answer, mode = op.mode, idx = op.idx](std::string path) {
                answer->answer(UiEvent{UiEventKind::skin_dir_dialog_result, UiSkinDirDialogResult{mode, idx, std::move(path)}});
            });
    } catch (...) {
        err = util::current_exception_text();
    }
    if (err) answer->answer(cancelled);
}

void DialogLoop::_pick_skin_bg_color(const UiMainPayload& payload) {
    PickSkinBgColorOp op{"", Rgb{0, 0, 0}, std::nullopt};
    if (const auto* p = std::get_if<PickSkinBgColorOp>(&payload)) op = *p;
    // The failure form carries no default colour.
    AnswerOnce answer(answers_, quit_, UiEvent{UiEventKind::skin_bg_color_result, UiSkinBgColorResult{op.combo_key, {}, {}}});
    // The colour is clamped before it is shown and again after it is chosen.
    const Rgb initial{clamp_component(op.initial.r), clamp_component(op.initial.g), clamp_component(op.initial.b)};
    // The predicate lets the chooser notice the quit while it is open.
    auto chosen = dialogs_.choose_color("Background Color", initial, [this] { return quit_.is_set(); });
    // On a dialog failure the destructor posts the fallback, which has neither a colour nor a
    // default colour.
    if (chosen.error) return;
    std::optional<Rgb> rgb;
    // A cancel leaves rgb empty but still carries default_color, which sets it apart from the
    // failure form.
    if (chosen.value) {
        rgb = Rgb{clamp_component(chosen.value->r), clamp_component(chosen.value->g), clamp_component(chosen.value->b)};
    }
    answer.answer(UiEvent{UiEventKind::skin_bg_color_result, UiSkinBgColorResult{op.combo_key, rgb, op.default_color}});
}

// The about box owes no answer, so no AnswerOnce is made.
void DialogLoop::_show_about() {
    auto shown = dialogs_.show_info("About Korvi", std::string("Korvi ") + std::string(VERSION));
    if (shown.error) _dbg("About box failed: " + *shown.error);
}

}  // namespace korvi
