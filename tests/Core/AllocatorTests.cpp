/*
 * Checks the addresses and limits of two sources of memory: LinearAllocator, which hands out
 * pieces of one fixed block, and the program's global operator new. Addresses are turned into
 * integers so that alignment can be tested with a remainder. Tests that ask for impossible sizes
 * skip themselves under the address sanitizer, whose heap would abort the run instead of reporting
 * failure.
 */
#include "Core/Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

using Orvek::LinearAllocator;

namespace {

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

/// Where an allocation's result goes so that the optimiser cannot drop the call as unused.
void* volatile gKeptBlock = nullptr;

} // namespace

TEST(LinearAllocatorTest, BumpsThroughTheBlockWithAddressPadding)
{
    LinearAllocator allocator(64);
    ASSERT_EQ(allocator.GetCapacity(), 64u);

    struct Step {
        uint64_t size;
        uint64_t alignment;
        int64_t expectedOffset; // from the block start, -1 for null
        uint64_t usedAfter;
    };
    // The steps run in order on one allocator. After the first byte the offset is 1, so a
    // 16-aligned request skips 15 bytes, starts at 16 and ends at 32; 32 more bytes reach the
    // capacity of 64. Requests that fail leave the used count as it was.
    const Step steps[] = {
        {1, 1, 0, 1},    {16, 16, 16, 32}, // 15 bytes of padding count as used
        {32, 1, 32, 64},                   // ends exactly at the capacity
        {1, 1, -1, 64},  {0, 1, 64, 64},   // an empty request at the very end still fits
        {1, 16, -1, 64},
    };
    const uint8_t* block = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "size " << step.size << " alignment " << step.alignment);
        void* pointer = allocator.Allocate(step.size, step.alignment);
        // The first step has size 1 and alignment 1, so it lands at offset 0 and its address
        // serves as the start of the block for all later offsets.
        if (block == nullptr) {
            block = static_cast<const uint8_t*>(pointer);
            ASSERT_NE(block, nullptr);
            // Padding depends on the real address, not on the offset, so the expected offsets hold
            // only for a block that itself starts on a multiple of 16.
            ASSERT_EQ(Address(block) % 16, 0u) << "the sequence assumes a 16-aligned block";
        }
        if (step.expectedOffset < 0) {
            EXPECT_EQ(pointer, nullptr);
        } else {
            EXPECT_EQ(pointer, block + step.expectedOffset);
        }
        EXPECT_EQ(allocator.GetUsedMemory(), step.usedAfter);
    }

    // Freeing a single piece gives nothing back: the used count stays at 64. Only Reset rewinds,
    // after which the same block is handed out again from its start.
    allocator.Free(const_cast<uint8_t*>(block));
    EXPECT_EQ(allocator.GetUsedMemory(), 64u);
    allocator.Reset();
    EXPECT_EQ(allocator.GetUsedMemory(), 0u);
    EXPECT_EQ(allocator.Allocate(8, 8), block);
}

TEST(LinearAllocatorTest, RejectsRequestsThatCannotBeMet)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    struct Case {
        uint64_t size;
        uint64_t alignment;
    };
    const Case cases[] = {
        {kMax, 1},                 // would wrap offset + size
        {kMax - 2, 16},            // would wrap offset + padding + size
        {kMax / 2, 1},  {1000, 1}, // simply too big
        {1, 0},                    // no alignment
        {1, 3},                    // not powers of two
        {1, 24},        {1, kMax},
    };
    LinearAllocator allocator(256);
    // Three bytes are taken first so that the offset is not zero; from offset 0, adding the
    // largest size would not wrap at all.
    ASSERT_NE(allocator.Allocate(3, 1), nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(allocator.Allocate(c.size, c.alignment), nullptr) << c.size << " / " << c.alignment;
        EXPECT_EQ(allocator.GetUsedMemory(), 3u);
    }
    // The refusals left the allocator usable, so an ordinary request still fits.
    EXPECT_NE(allocator.Allocate(8, 8), nullptr);
}

TEST(LinearAllocatorTest, HonoursEveryPowerOfTwoAlignment)
{
    LinearAllocator allocator(8192);
    // This one byte marks the start of the block and also pushes the offset to 1, so the larger
    // alignments cannot be met by luck alone.
    const auto begin = Address(allocator.Allocate(1, 1));
    for (uint64_t alignment = 1; alignment <= 1024; alignment *= 2) {
        void* pointer = allocator.Allocate(3, alignment);
        ASSERT_NE(pointer, nullptr) << alignment;
        EXPECT_EQ(Address(pointer) % alignment, 0u) << alignment;
        EXPECT_LE(Address(pointer) + 3, begin + allocator.GetCapacity());
    }
}

TEST(LinearAllocatorTest, BlockThatCannotBeReservedServesNothing)
{
    if (kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizer's heap aborts on impossible sizes";
    }
    LinearAllocator allocator(std::numeric_limits<uint64_t>::max() / 2);
    // The failed reservation shows up as a capacity of 0 rather than an exception. Even an empty
    // request gets null here, unlike one at the end of a full block, because there is no block to
    // point into.
    EXPECT_EQ(allocator.GetCapacity(), 0u);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
    EXPECT_EQ(allocator.Allocate(0, 1), nullptr);
}

TEST(GlobalNewTest, EveryFormAlignsToAtLeastSixteen)
{
    // The sizes sit on both sides of 16, where small requests could be given weaker alignment, and
    // go up to 1 MiB. Each form is released by its matching delete.
    for (std::size_t size : {0u, 1u, 7u, 15u, 16u, 17u, 24u, 100u, 4095u, 65536u, 1u << 20}) {
        auto* single = static_cast<char*>(::operator new(size));
        auto* array = new char[size];
        auto* quiet = new (std::nothrow) char[size];
        EXPECT_EQ(Address(single) % 16, 0u) << size;
        EXPECT_EQ(Address(array) % 16, 0u) << size;
        ASSERT_NE(quiet, nullptr);
        EXPECT_EQ(Address(quiet) % 16, 0u) << size;
        ::operator delete(single, size);
        delete[] array;
        delete[] quiet;
    }
    // Many small objects, as containers make them.
    std::vector<std::unique_ptr<char>> small;
    for (int i = 0; i < 64; ++i) {
        small.emplace_back(new char('a'));
        EXPECT_EQ(Address(small.back().get()) % 16, 0u);
    }
    // Both zero-size blocks are alive at once, and the language requires their addresses to
    // differ.
    void* first = ::operator new(0);
    void* second = ::operator new(0);
    EXPECT_NE(first, second);
    ::operator delete(first);
    ::operator delete(second);
}

TEST(GlobalNewTest, OverAlignedTypesGetTheirAlignment)
{
    struct alignas(64) CacheLine {
        float values[16];
    };
    // The size is rounded up to a multiple of the alignment, so 300 bytes become 512 and every
    // element of an array is aligned, not just the first.
    struct alignas(256) Page {
        char bytes[300];
    };
    for (int i = 0; i < 16; ++i) {
        auto line = std::make_unique<CacheLine>();
        auto pages = std::make_unique<Page[]>(3);
        auto* quiet = new (std::nothrow) CacheLine;
        EXPECT_EQ(Address(line.get()) % 64, 0u);
        EXPECT_EQ(Address(pages.get()) % 256, 0u);
        ASSERT_NE(quiet, nullptr);
        EXPECT_EQ(Address(quiet) % 64, 0u);
        delete quiet;
    }
    std::vector<CacheLine> lines(5);
    EXPECT_EQ(Address(lines.data()) % 64, 0u);
    // Calls the aligned form directly with a size far below the alignment. The matching delete
    // must be given the same alignment.
    void* raw = ::operator new (10, std::align_val_t{4096});
    EXPECT_EQ(Address(raw) % 4096, 0u);
    ::operator delete (raw, 10, std::align_val_t{4096});
}

TEST(GlobalNewTest, ExhaustionThrowsOrReturnsNull)
{
    if (kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizer's heap aborts on impossible sizes";
    }
    // Being volatile, the size is read at run time, so the compiler cannot work out the outcome
    // from a known constant.
    volatile std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_THROW(gKeptBlock = ::operator new(huge), std::bad_alloc);
    EXPECT_THROW(gKeptBlock = ::operator new (huge, std::align_val_t{64}), std::bad_alloc);
    // The nothrow forms must report the same exhaustion as null, without letting an exception out.
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::align_val_t{64}, std::nothrow), nullptr);
}
