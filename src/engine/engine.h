#pragma once
// The engine's object graph in one place: shared state, packet buffer, the
// three queues, settings, key bindings, serial thread, logic thread, UI
// dispatch and maintenance, built in dependency order and taken down in the
// order their threads need:
//   1. the logic thread is stopped and joined (a download worker of the
//      dispatch and a MemPak worker of maintenance hold it);
//   2. maintenance is uninstalled and its MemPak worker joined;
//   3. the serial thread is stopped;
//   4. the objects are destroyed in reverse construction order, so UiDispatch,
//      LogicThread and the LogicContext they share go only after their threads
//      have ended.
// The program and the end-to-end tests build it the same way; tests swap
// single parts through the override pointers.
#include <chrono>
#include <memory>
#include <string>

#include "app/settings.h"
#include "app/shared_state.h"
#include "device/packet_buffer.h"
#include "device/serial_port.h"
#include "device/serial_thread.h"
#include "engine/skin_loader.h"
#include "keys/injector.h"
#include "keys/keybinds.h"
#include "logic/logic_context.h"
#include "logic/logic_seams.h"
#include "logic/logic_thread.h"
#include "logic/serial_link.h"
#include "logic/ui_dispatch.h"
#include "logic/ui_event.h"
#include "maintenance/logic_host.h"
#include "util/queue.h"

namespace korvi {

inline constexpr std::size_t RX_PKT_BUF_CAPACITY = 16;
inline constexpr std::chrono::milliseconds LOGIC_JOIN_TIMEOUT{500};

struct EngineOptions {
    std::string settings_path;
    // Replaces settings.json's writes; empty: util::write_file_atomic (tests put in a failing disk).
    FileWriter settings_writer;
    // Port listing for the port choice; empty: the system's.
    PortLister port_lister;
    // The key injector; null: the platform's backend. Must outlive the engine.
    Injector* injector = nullptr;
    // Port opener, write time-out and clock of the serial thread.
    SerialThread::Options serial;
    // Time-outs and clock of the logic thread.
    LogicTiming timing;
    UiDispatchConfig dispatch;  // a null skin_loader: the engine's own
    MaintenanceConfig maintenance;

    // Test overrides, each replacing one part the engine would build (and
    // then does not build). They must outlive the engine.
    KeybindSink* keybind_sink = nullptr;
    UiEventHandler* ui_handler = nullptr;
    MaintenanceOps* maintenance_ops = nullptr;
};

// Which threads start() runs: the maintenance tests play the logic thread
// themselves and start only the serial side.
enum class EngineStart { serial_and_logic, serial_only };

class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();  // stop(), then the members in reverse order
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The render thread, when there is one; set before start().
    void set_render(RenderLink& render) { logic_->set_render(render); }

    void start(EngineStart what = EngineStart::serial_and_logic);
    // Takes the threads down in the order above. False when the logic thread
    // did not end within `logic_timeout`: the objects it uses must then stay
    // alive, so the caller should end the process rather than destroy us.
    bool stop(std::chrono::nanoseconds logic_timeout = LOGIC_JOIN_TIMEOUT);

    SharedState& shared() { return shared_; }
    PacketBuffer& rx_pkt_buf() { return rx_pkt_buf_; }
    TxQueue& tx_queue() { return tx_queue_; }
    util::Queue<UiEvent>& ui_event_queue() { return ui_event_queue_; }
    util::Queue<UiMainOp>& ui_main_queue() { return ui_main_queue_; }
    // Rung on the logic thread when a dialog request is refused because one is open.
    const util::Doorbell& dialog_raise_request() const { return logic_context_->dialogs().raise_request(); }
    Settings& settings() { return settings_; }
    const PortLister& port_lister() const { return port_lister_; }
    // The key-binding engine; null when a test sink replaced it.
    KeybindEngine* keybinds() { return keybinds_.get(); }
    SerialThread& serial() { return serial_; }
    LogicThread& logic() { return *logic_; }
    // Null when a test replaced them.
    UiDispatch* dispatch() { return dispatch_.get(); }
    LogicMaintenance* maintenance() { return maintenance_.get(); }

private:
    static std::unique_ptr<KeybindEngine> make_keybinds(const EngineOptions& options);

    SharedState shared_;
    PacketBuffer rx_pkt_buf_;
    TxQueue tx_queue_;
    util::Queue<UiEvent> ui_event_queue_;
    util::Queue<UiMainOp> ui_main_queue_;
    Settings settings_;
    PortLister port_lister_;
    std::unique_ptr<KeybindEngine> keybinds_;
    KeybindSink* keybind_sink_;
    SerialThread serial_;
    DiskSkinCatalogLoader skin_loader_;
    std::unique_ptr<SerialLink> link_;
    std::unique_ptr<UiDispatch> dispatch_;  // before the logic thread, gone after it
    std::unique_ptr<LogicContext> logic_context_;
    std::unique_ptr<LogicThread> logic_;
    std::unique_ptr<LogicMaintenance> maintenance_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace korvi
