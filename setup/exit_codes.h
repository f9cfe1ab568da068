// How the setup ends, as the process exit code. Each way out has its own code
// so that a script or a support call can tell them apart; the one table is
// setup/exit_codes.def.
#pragma once

namespace setup {

enum ExitCode : int {
#define JIMORU_EXIT_CODE(name, code, file, meaning) name = code,
#include "setup/exit_codes.def"
#undef JIMORU_EXIT_CODE
};

}  // namespace setup
