/*
 * Holds the process-wide debug switch and sink: dbg builds the tagged line without the lock, then
 * under one mutex hands it to the sink or writes it, with a newline, to standard output and
 * flushes.
 */
#include "util/debug.h"

#include <atomic>
#include <exception>
#include <cstdio>
#include <mutex>

namespace korvi::util {
namespace {
// Relaxed ordering: the switch guards no other data.
std::atomic<bool> g_debug{false};
std::mutex g_mutex;  // guards the sink and keeps lines whole
std::function<void(const std::string&)> g_sink;
}  // namespace

void set_debug(bool on) { g_debug.store(on, std::memory_order_relaxed); }
bool debug_enabled() { return g_debug.load(std::memory_order_relaxed); }

void dbg(std::string_view tag, std::string_view message) {
    if (!debug_enabled()) return;
    std::string line;
    line.reserve(tag.size() + message.size() + 1);
    line.append(tag).append(message);
    // The sink is read under the lock, so set_debug_sink cannot swap it during a call.
    std::lock_guard lk(g_mutex);
    if (g_sink) {
        g_sink(line);
        return;
    }
    // Only standard output gets the newline; a sink receives the bare line.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void set_debug_sink(std::function<void(const std::string&)> sink) {
    std::lock_guard lk(g_mutex);
    g_sink = std::move(sink);
}

}  // namespace korvi::util
