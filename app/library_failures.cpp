// The standard library reports a misuse (a string past its maximum size, an
// index out of range, an empty std::function called) by throwing through
// these. Nothing in the setup catches such an exception, so it would end in
// std::terminate anyway; ending here keeps libstdc++'s object that defines
// them out of the exe, and with it a second, copy-on-write string
// implementation its exception classes need, some 30 KB in all.
#include "app/abnormal_end.h"
#include <cstdlib>
#include <new>

// The library's operator new throws std::bad_alloc itself, which alone would
// link the whole unwinder into the exe.
void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    app::endAbnormally(L"内部エラー（メモリ不足）");
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// A failed dynamic_cast to a reference and typeid of a null pointer throw
// through these; the library's own would bring the unwinder in.
extern "C" [[noreturn]] void __cxa_bad_cast() { app::endAbnormally(L"内部エラー（bad_cast）"); }
extern "C" [[noreturn]] void __cxa_bad_typeid() { app::endAbnormally(L"内部エラー（bad_typeid）"); }

namespace std {

[[noreturn]] void __throw_bad_alloc() { app::endAbnormally(L"内部エラー（メモリ不足）"); }
[[noreturn]] void __throw_bad_array_new_length() {
    app::endAbnormally(L"内部エラー（bad_array_new_length）");
}
[[noreturn]] void __throw_bad_function_call() {
    app::endAbnormally(L"内部エラー（bad_function_call）");
}
[[noreturn]] void __throw_length_error(const char*) {
    app::endAbnormally(L"内部エラー（length_error）");
}
[[noreturn]] void __throw_logic_error(const char*) {
    app::endAbnormally(L"内部エラー（logic_error）");
}
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
    app::endAbnormally(L"内部エラー（out_of_range）");
}

}  // namespace std
