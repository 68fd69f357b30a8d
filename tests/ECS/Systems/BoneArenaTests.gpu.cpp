/*
 * Checks the per-frame bone storage on a real Vulkan device. One test takes both copies through
 * BeginFrame, which makes room and forgets old offsets, then Upload, which returns a byte offset,
 * then OffsetOf, which finds it again by entity.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/BoneArena.h"
#include "Math/Matrix4.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace {

using namespace Orvek;
using ECS::BoneArena;

using BoneArenaTest = Testing::RendererTest;

std::vector<Math::Matrix4> Bones(size_t count)
{
    std::vector<Math::Matrix4> bones(count);
    for (size_t i = 0; i < count; ++i) {
        bones[i] = Math::Matrix4::Translation({static_cast<float>(i), 0.0f, 0.0f});
    }
    return bones;
}

TEST_F(BoneArenaTest, EachFrameInFlightWritesItsOwnCopyAndGrowsBeforeItsDraws)
{
    BoneArena arena;
    ASSERT_TRUE(arena.Create(renderer->context.get(), 2, 4));
    // The previous frame may still read its copy while the next one is written.
    EXPECT_NE(arena.Descriptor(0).buffer, arena.Descriptor(1).buffer);
    EXPECT_EQ(arena.Descriptor(0).range, BoneArena::kWindowMatrices * 64u);

    const std::vector<Math::Matrix4> bones = Bones(3000);
    const ECS::Entity a = ECS::MakeEntity(1, 1);
    const ECS::Entity b = ECS::MakeEntity(1, 2);
    const VkBuffer before = arena.Descriptor(0).buffer;
    // 64 + 3000 is the sum of the two uploads below. The room must be made here, since a buffer
    // replaced after Upload would leave draws pointing at the old one.
    EXPECT_TRUE(arena.BeginFrame(0, 64 + 3000)) << "more bones than room: the copy is made again";
    EXPECT_NE(arena.Descriptor(0).buffer, before);
    const uint32_t offsetA = arena.Upload(a, bones.data(), 64);
    const uint32_t offsetB = arena.Upload(b, bones.data(), bones.size());
    const uint64_t alignment = renderer->context->deviceProperties.limits.minStorageBufferOffsetAlignment;
    ASSERT_NE(offsetA, BoneArena::kNoBones);
    ASSERT_NE(offsetB, BoneArena::kNoBones);
    EXPECT_GE(offsetA, BoneArena::kWindowMatrices * 64u) << "offset 0 keeps the identities";
    EXPECT_EQ(offsetA % alignment, 0u);
    EXPECT_EQ(offsetB % alignment, 0u);
    // A matrix takes 64 bytes, so the 64 bones of the first upload fill 4096 bytes and the second
    // must start at or after their end.
    EXPECT_GE(offsetB, offsetA + 64u * 64u);
    EXPECT_EQ(arena.OffsetOf(a), offsetA);
    EXPECT_EQ(arena.OffsetOf(ECS::MakeEntity(2, 1)), BoneArena::kNoBones) << "another generation of the index";

    EXPECT_TRUE(arena.BeginFrame(1, 64 + 3000)) << "the other copy grows when its frame begins";
    EXPECT_EQ(arena.OffsetOf(a), BoneArena::kNoBones) << "last frame's offsets are gone";
    // Copy 0 already grew to hold 3064 bones, so a request for 10 fits.
    EXPECT_FALSE(arena.BeginFrame(0, 10)) << "enough room: the copy stays";
}

} // namespace
