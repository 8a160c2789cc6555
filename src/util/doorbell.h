#pragma once
// A wake-up with no state of its own: each ring() calls the listener, on the
// ringing thread. It carries a request to a thread that blocks in another
// source (the Tk loop) and acts on it there.
#include "util/notifier.h"

namespace korvi::util {

class Doorbell : public Notifier {
public:
    void ring() {
        change_and_notify(Wake::all, [] {});
    }
};

}  // namespace korvi::util
