/*
 * Builds the engine's parts and takes its threads up and down. The constructor takes each part
 * from the options or builds a default: a key-binding engine only when no test sink is given, a
 * UiDispatch only without a test UI handler, and a LogicMaintenance only without test maintenance
 * ops. stop ends the logic thread before touching maintenance or serial, so a late logic thread
 * leaves every part in place.
 */
#include "engine/engine.h"

#include "util/debug.h"

namespace korvi {

namespace {
constexpr util::DebugTag _dbg{"[Engine] "};
constexpr double SERIAL_STOP_TIMEOUT_S = 1.0;
}  // namespace

// Null when a test sink is given; keybind_sink_ then points at that sink.
std::unique_ptr<KeybindEngine> Engine::make_keybinds(const EngineOptions& options) {
    if (options.keybind_sink) return nullptr;
    if (options.injector) return std::make_unique<KeybindEngine>(*options.injector);
    return std::make_unique<KeybindEngine>();
}

Engine::Engine(EngineOptions options)
    : rx_pkt_buf_(RX_PKT_BUF_CAPACITY),
      settings_(options.settings_path, std::move(options.settings_writer)),
      port_lister_(options.port_lister ? std::move(options.port_lister) : system_port_lister()),
      keybinds_(make_keybinds(options)),
      keybind_sink_(options.keybind_sink ? options.keybind_sink : keybinds_.get()),
      serial_(shared_, rx_pkt_buf_, tx_queue_, keybind_sink_, std::move(options.serial)),
      link_(make_serial_link(serial_)) {
    // Set before the next line moves options.dispatch into UiDispatch.
    if (!options.dispatch.skin_loader) options.dispatch.skin_loader = &skin_loader_;
    if (!options.ui_handler) dispatch_ = std::make_unique<UiDispatch>(std::move(options.dispatch));
    logic_context_ = std::make_unique<LogicContext>(shared_, *link_, rx_pkt_buf_, ui_event_queue_, settings_, nullptr,
                                                    ui_main_queue_, keybind_sink_, options.timing);
    logic_ = std::make_unique<LogicThread>(*logic_context_);
    logic_->set_ui_handler(options.ui_handler ? options.ui_handler : dispatch_.get());
    if (options.maintenance_ops)
        logic_->set_maintenance(options.maintenance_ops);
    else
        maintenance_ = std::make_unique<LogicMaintenance>(*logic_context_, std::move(options.maintenance));
}

Engine::~Engine() {
    // The one-hour limit makes teardown wait on the logic thread almost without bound.
    if (!stop(std::chrono::hours(1))) _dbg("logic thread still running at teardown");
}

void Engine::start(EngineStart what) {
    // start runs once; a second call does nothing.
    if (started_) return;
    started_ = true;
    serial_.start();
    if (what == EngineStart::serial_and_logic) logic_->start();
}

bool Engine::stop(std::chrono::nanoseconds logic_timeout) {
    // stopped_ is set only after a full stop, so a call that returned false can be repeated.
    if (stopped_) return true;
    logic_->stop();
    if (!logic_->join_for(logic_timeout)) {
        _dbg("logic thread did not end in time");
        return false;
    }
    // Resetting maintenance uninstalls it and joins its MemPak worker.
    maintenance_.reset();
    serial_.stop(SERIAL_STOP_TIMEOUT_S);
    stopped_ = true;
    return true;
}

}  // namespace korvi
