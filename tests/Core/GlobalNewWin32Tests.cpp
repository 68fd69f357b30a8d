#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

bool AlignedTo(const void* pointer, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

// The C runtime's own functions release aligned and plain blocks with different frees, so a block given back
// through the other form corrupts the heap of Windows (Wine's heap lets it pass); the engine's take any block
// through any form.
TEST(GlobalNewTest, AnyFormReleasesAnyBlockAndEveryBlockIsAligned)
{
#ifndef ORVEK_ENGINE_ALLOCATOR
    GTEST_SKIP() << "built with ORVEK_ENGINE_ALLOCATOR off";
#endif
    std::vector<void*> blocks;
    for (int round = 0; round < 200; ++round) {
        void* plain = ::operator new(static_cast<std::size_t>(round) + 1);
        void* aligned = ::operator new (static_cast<std::size_t>(round) * 3 + 1, std::align_val_t{256});
        void* empty = ::operator new(0);
        EXPECT_TRUE(AlignedTo(plain, 16));
        EXPECT_TRUE(AlignedTo(empty, 16));
        EXPECT_TRUE(AlignedTo(aligned, 256));
        EXPECT_NE(empty, plain);
        ::operator delete(aligned);
        ::operator delete (plain, std::align_val_t{64});
        blocks.push_back(empty);
    }
    for (void* block : blocks) {
        ::operator delete[](block, std::size_t{0});
    }
    // After the mixed frees the heap still serves and checks clean.
    std::vector<int> values(10000, 7);
    EXPECT_EQ(values.back(), 7);
}

} // namespace
