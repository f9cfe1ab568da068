// libstdc++'s default handler for an uncaught exception prints the exception's
// demangled type to stderr, which a GUI program does not have, and so links
// the demangler and stdio, some 50 KB. Defining the default handler here keeps
// that one out, and sends std::terminate to the one abnormal end.
#include "app/abnormal_end.h"

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { app::endAbnormally(L"内部エラー（terminate）"); }

}  // namespace __gnu_cxx
