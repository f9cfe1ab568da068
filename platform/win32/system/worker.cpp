/*
 * Hands one function to a new thread and pumps the caller's messages during the wait.
 */
#include "platform/win32/system/worker.h"

#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/message_wait.h"

namespace platform::win32 {

namespace {

struct Job {
    void (*work)(void*);
    void* context;
};

DWORD WINAPI runJob(void* job) {
    const Job& run = *static_cast<const Job*>(job);
    run.work(run.context);
    return 0;
}

}  // namespace

Status runOnWorker(void (*work)(void* context), void* context) {
    // Lives on this stack and is handed over by address, declared before the thread object so that
    // it is destroyed after it.
    Job job{work, context};
    const JoinedThread thread(&runJob, &job);
    if (!thread) return lastFailure();
    (void)waitPumpingMessages(thread.get());
    return {};
}

}  // namespace platform::win32
