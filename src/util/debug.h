#pragma once
// Debug output: plain lines on standard output, each opened by a bracketed
// source tag ("[Logic] "), written only while debug output is switched on.
#include <functional>
#include <string>
#include <string_view>

namespace korvi::util {

void set_debug(bool on);
bool debug_enabled();

// Writes tag + message + "\n" when debug output is on. Thread-safe; lines never interleave.
void dbg(std::string_view tag, std::string_view message);

// Tests capture debug lines (the whole line without its newline). Empty: standard output.
void set_debug_sink(std::function<void(const std::string&)> sink);

// The message of the exception being handled; call only inside a catch block.
std::string current_exception_text();

// A module's `_dbg`: `inline constexpr util::DebugTag _dbg{"[Logic] "};` then `_dbg("text")`.
struct DebugTag {
    std::string_view tag;
    void operator()(std::string_view message) const { dbg(tag, message); }
};

}  // namespace korvi::util
