#pragma once

#include <cstddef>

// The system's aligned blocks under the engine's global allocation functions. Each system has one call that
// gives and one that takes back every block, whatever its alignment.
namespace Orvek::GlobalNewBlocks {

/// A block of size bytes (at least 1) at a multiple of alignment (a power of two, at least the pointer's
/// size), or null.
void* TryAllocate(std::size_t size, std::size_t alignment) noexcept;
/// Releases a block of TryAllocate; null is ignored.
void Free(void* block) noexcept;

} // namespace Orvek::GlobalNewBlocks
