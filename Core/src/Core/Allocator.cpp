/*
 * Serves requests from one malloc'd block by moving an offset forward, so releasing a single
 * pointer has no effect and Reset rewinds the whole block at once.
 */
#include "Core/Allocator.h"

#include <cstdlib>

namespace Orvek {

LinearAllocator::LinearAllocator(uint64_t capacity)
    : m_Block(static_cast<uint8_t*>(std::malloc(capacity > 0 ? capacity : 1))),
      m_Capacity(m_Block != nullptr ? capacity : 0)
{
}

LinearAllocator::~LinearAllocator() { std::free(m_Block); }

void* LinearAllocator::Allocate(uint64_t size, uint64_t alignment)
{
    if (m_Block == nullptr || alignment == 0 || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    const uintptr_t current = reinterpret_cast<uintptr_t>(m_Block) + m_Offset;
    // Bytes to the next multiple of alignment: with alignment 8 and an address ending in 5, 8 - 5
    // = 3. The outer mask turns the full 8 of an already aligned address into 0.
    const uint64_t padding = (alignment - (current & (alignment - 1))) & (alignment - 1);
    // Compared against the room left so that huge sizes cannot wrap the sum around.
    const uint64_t available = m_Capacity - m_Offset;
    if (padding > available || size > available - padding) {
        return nullptr;
    }
    m_Offset += padding + size;
    return m_Block + (m_Offset - size);
}

void LinearAllocator::Free(void* /*pointer*/) {}

uint64_t LinearAllocator::GetUsedMemory() const { return m_Offset; }

uint64_t LinearAllocator::GetCapacity() const { return m_Capacity; }

void LinearAllocator::Reset() { m_Offset = 0; }

} // namespace Orvek
