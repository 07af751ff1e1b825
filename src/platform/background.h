// Work that must not block a window: it runs on a worker thread while the calling thread keeps
// processing its window messages.
#pragma once

#include <functional>

#include "platform/os.h"

namespace qh {

// Runs `work` on a worker thread and returns when it has returned. Meanwhile the calling thread
// hands its window messages to `os.processMessages()` (at least every 20 ms), so a window it owns
// stays live. `work` must not touch what the message handlers touch.
void runWhilePumping(Os& os, const std::function<void()>& work);

}  // namespace qh
