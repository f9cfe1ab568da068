// libstdc++'s default handler for an uncaught exception prints the exception's
// demangled type to stderr, which a GUI program does not have, and so links
// the demangler and stdio, some 50 KB. Defining the handler here keeps that
// one out; the outcome is the same abort.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
