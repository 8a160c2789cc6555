#pragma once
// The platform's key injection as plain functions, for callers that do not
// hold an Injector of their own (the menu, the key-bindings-unavailable dialog).
#include <string>
#include <string_view>

#include "keys/injector.h"

namespace korvi::keyinject {

inline bool is_supported() { return platform_injector().is_supported(); }
inline bool open_backend() { return platform_injector().open_backend(); }
inline void close_backend() { platform_injector().close_backend(); }
inline bool press(std::string_view name) { return platform_injector().press(name); }
inline bool release(std::string_view name) { return platform_injector().release(name); }
inline std::string backend_label() { return platform_injector().backend_label(); }
inline std::string platform_overview() { return platform_injector().platform_overview(); }
inline std::string platform_note() { return platform_injector().platform_note(); }
inline HintLines platform_hint_lines() { return platform_injector().platform_hint_lines(); }

}  // namespace korvi::keyinject
