#include "Core/GlobalNewBlocks.h"

#include <malloc.h>

namespace Orvek::GlobalNewBlocks {

void* TryAllocate(std::size_t size, std::size_t alignment) noexcept { return _aligned_malloc(size, alignment); }

// An aligned block has a free of its own: std::free would corrupt the heap.
void Free(void* block) noexcept { _aligned_free(block); }

} // namespace Orvek::GlobalNewBlocks
