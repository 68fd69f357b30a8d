#include "Core/GlobalNewBlocks.h"

#include <cstdlib>

namespace Orvek::GlobalNewBlocks {

void* TryAllocate(std::size_t size, std::size_t alignment) noexcept
{
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

// posix_memalign's blocks go back with free.
void Free(void* block) noexcept { std::free(block); }

} // namespace Orvek::GlobalNewBlocks
