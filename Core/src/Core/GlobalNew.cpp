// The engine's global allocation functions: every heap object is at least 16-byte aligned. Every form
// ends in the system's one aligned allocation and its one free, so memory from any new expression may be released
// by any delete.
#include <cstddef>
#include <new>

#include "Core/GlobalNewBlocks.h"

namespace {

// Also meets the block functions' demand for an alignment of at least a pointer's size, so smaller
// requests need no separate check.
constexpr std::size_t kMinimumAlignment = 16;

// Makes one attempt and returns null on failure; retrying is left to AllocateAligned. A requested
// alignment of 8 becomes 16, while 64 stays 64.
void* TryAllocateAligned(std::size_t size, std::size_t alignment) noexcept
{
    if (alignment < kMinimumAlignment) {
        alignment = kMinimumAlignment;
    }
    // A zero-byte request still needs a unique address.
    return Orvek::GlobalNewBlocks::TryAllocate(size > 0 ? size : 1, alignment);
}

// Leaves only with a block or an exception, so the throwing operators never return null.
void* AllocateAligned(std::size_t size, std::size_t alignment)
{
    for (;;) {
        if (void* memory = TryAllocateAligned(size, alignment)) {
            return memory;
        }
        // As the standard's own operator new: give an installed handler the chance to free memory.
        std::new_handler handler = std::get_new_handler();
        // The handler is fetched anew on each pass, because a handler may install another one or
        // remove itself when it has nothing left to free.
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        // Returning from the handler means try again. One that neither frees memory, changes the
        // handler, throws nor ends the program would keep this loop running.
        handler();
    }
}

// Goes through the throwing version so that nothrow requests also consult the handler. Everything
// is caught, including what the handler throws, since an exception leaving a noexcept function
// would terminate the program.
void* AllocateAlignedNoThrow(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) { return AllocateAligned(size, kMinimumAlignment); }
void* operator new[](std::size_t size) { return AllocateAligned(size, kMinimumAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateAlignedNoThrow(size, kMinimumAlignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateAlignedNoThrow(size, kMinimumAlignment);
}
// Chosen by the compiler for types aligned more strictly than plain new guarantees; the floor of
// 16 still applies.
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAlignedNoThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAlignedNoThrow(size, static_cast<std::size_t>(alignment));
}

// The size and alignment that some forms receive are ignored, as the block functions need only the
// pointer. Each form must stay replaced: a library delete could pass the block to a free that does
// not match its allocation.
void operator delete(void* pointer) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete[](void* pointer) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { Orvek::GlobalNewBlocks::Free(pointer); }
// The nothrow forms of delete are called by the language when a constructor throws inside a
// nothrow new expression.
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    Orvek::GlobalNewBlocks::Free(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    Orvek::GlobalNewBlocks::Free(pointer);
}
