#pragma once
// Short-lived background workers. They run detached, like daemon threads: the
// program's exit does not wait for them. Each sets its `done` event last, which
// is all a test (or anything else) may wait for.
#include <functional>
#include <memory>
#include <string>

#include "util/event.h"

namespace korvi {

using WorkerDone = std::shared_ptr<util::Event>;

// Starts `body` on a detached thread named `name`; any exception it lets out is
// caught and logged under `tag`. Returns the event set when the thread has ended.
WorkerDone start_worker(std::string name, std::string tag, std::function<void()> body);

}  // namespace korvi
