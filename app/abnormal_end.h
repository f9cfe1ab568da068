// The one way out of an abnormal end: an exception nothing catches,
// std::terminate, the library's own failures, a failed allocation, abort(),
// and a fault the processor or the system raises (an access violation, a
// division by zero), on any thread. Each ends the process with kInternalFault,
// after its closing line in the log and the unexpected-error box where it can
// still be shown, and never in the system's crash dialog or a debugger; no
// other end of the process gives another code once it has begun. A smashed
// stack is not among them: it ends with kInternalFault at once (stack_cookie.cpp).
#pragma once

namespace app {

// From here on, for the rest of the process. Without `report` the end is
// silent, for the tests that end a program each way.
void handleAbnormalEnds(bool report = true);

// Whether the box is shown from now on. Without it the end writes its line to
// the log, where one is open, and ends at once: where no one may be there to
// answer the box (/S, no visible screen, the elevated copy).
void reportAbnormalEnds(bool shown);

// The box, where it can be shown, saying `what`, and the end.
[[noreturn]] void endAbnormally(const wchar_t* what);

}  // namespace app
