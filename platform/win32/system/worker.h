// Work that would keep the windows from answering, done on a thread of its
// own while the window thread goes on handling their messages.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// Runs `work(context)` on a new thread and returns once it is done, one
// straight step to the caller. Meanwhile this thread handles its windows'
// messages, so they paint and answer the system; none of them acts on input
// then, so none needs disabling. Fails only where no thread could be started,
// and the work has not run then.
Status runOnWorker(void (*work)(void* context), void* context);

template <class Work>
Status runOnWorker(Work& work) {
    return runOnWorker([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

}  // namespace platform::win32
