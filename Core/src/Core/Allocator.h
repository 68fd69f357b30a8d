#pragma once

#include <cstdint>

namespace Orvek {

/// Allocator interface; alignments are powers of two.
class IAllocator {
public:
    virtual ~IAllocator() = default;
    /// Memory of size bytes aligned to alignment, or null when the request cannot be met.
    virtual void* Allocate(uint64_t size, uint64_t alignment) = 0;
    virtual void Free(void* pointer) = 0;
    /// Bytes in use, alignment padding included.
    virtual uint64_t GetUsedMemory() const = 0;
    /// Bytes the allocator can hand out in all.
    virtual uint64_t GetCapacity() const = 0;
};

/// Bump allocator over one fixed heap block, emptied as a whole by Reset (e.g. per-frame scratch).
/// Not thread-safe: one owner, one thread.
class LinearAllocator final : public IAllocator {
public:
    /// Reserves capacity bytes; when the heap cannot supply them every allocation returns null.
    explicit LinearAllocator(uint64_t capacity);
    ~LinearAllocator() override;
    LinearAllocator(const LinearAllocator&) = delete;
    LinearAllocator& operator=(const LinearAllocator&) = delete;

    /// Null when the request does not fit, or for an alignment of 0 or not a power of two.
    void* Allocate(uint64_t size, uint64_t alignment) override;
    /// Does nothing: memory comes back only through Reset.
    void Free(void* pointer) override;
    uint64_t GetUsedMemory() const override;
    uint64_t GetCapacity() const override;

    /// Makes the whole block available again; earlier pointers are reused.
    void Reset();

private:
    uint8_t* m_Block = nullptr;
    uint64_t m_Capacity = 0;
    uint64_t m_Offset = 0;
};

} // namespace Orvek
