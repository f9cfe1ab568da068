// The one way out of an abnormal end: an exception nothing catches,
// std::terminate, the library's own failures, a failed allocation, abort(),
// and a fault the processor or the system raises (an access violation, a
// division by zero). Each ends the process with kInternalFault, after the
// unexpected-error box where it can still be shown, and never in the system's
// crash dialog or a debugger.
#pragma once

namespace app {

// From here on, for the rest of the process. Without `report` the end is
// silent, for the tests that end a program each way.
void handleAbnormalEnds(bool report = true);

// The box, where it can be shown, saying `what`, and the end.
[[noreturn]] void endAbnormally(const wchar_t* what);

}  // namespace app
