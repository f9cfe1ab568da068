// The standard library reports a misuse (a string past its maximum size, an
// index out of range, an empty std::function called) by throwing through
// these. Nothing in the setup catches such an exception, so it would end in
// the terminate handler's abort anyway; ending here keeps libstdc++'s object
// that defines them out of the exe, and with it a second, copy-on-write
// string implementation its exception classes need, some 30 KB in all.
#include <cstdlib>
#include <new>

// The library's operator new throws std::bad_alloc itself, which alone would
// link the whole unwinder. A program this small that cannot get memory cannot
// go on either.
void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    std::abort();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace std {

[[noreturn]] void __throw_bad_alloc() { std::abort(); }
[[noreturn]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn]] void __throw_bad_function_call() { std::abort(); }
[[noreturn]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }

}  // namespace std
