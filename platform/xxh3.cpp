// XXH3-64 from the reference source. On 32-bit x86 this file alone is built
// for SSE2, and only called where the processor has it (chunkHashOfThisProcessor):
// there it hashes some four times as fast as XXH64, whose 64-bit products
// a 32-bit processor makes slowly.
#include "platform/digest.h"

#define XXH_INLINE_ALL
#if defined(__i386__)
#define XXH_VECTOR XXH_SSE2
#endif
#include "xxhash.h"

namespace platform {

std::uint64_t xxh3(const void* data, std::size_t size) { return XXH3_64bits(data, size); }

}  // namespace platform
