#pragma once
// Tk on the main thread and SDL on the render thread both talk to the window
// system through its client library: on X11, Xlib must be told before its
// first use (window_system_threads_x11.cpp); Windows needs nothing.
namespace korvi {

// First thing in main, before any thread or window.
void init_window_system_threads();

}  // namespace korvi
