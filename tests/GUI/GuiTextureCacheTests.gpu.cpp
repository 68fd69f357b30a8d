/*
 * Checks a cache that maps a texture path to a descriptor set id, using a recording back-end in
 * place of a real GUI one. Acquire registers the texture's sampler and view on first use and
 * returns the stored id afterwards. The back-end's two callbacks append to added and removed,
 * which the tests compare with what the cache itself reports. A replaced id stays live until
 * OnFrameBegun has run twice, matching the 2 passed to the cache's constructor.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "GUI/GuiTextureCache.h"
#include "Renderer/Texture.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace Orvek::Testing {
namespace {

/// A cache whose back-end hands out numbered ids and records what it was asked.
class GuiTextureCacheTest : public VulkanTest {
protected:
    std::unique_ptr<GUI::GuiTextureCache> MakeCache(size_t capacity)
    {
        // Both callbacks capture the fixture, so the cache must not outlive it; each test keeps
        // its cache in a local that is destroyed first.
        GUI::GuiTextureCache::Backend backend{
            [this](VkSampler sampler, VkImageView view, VkImageLayout layout) {
                EXPECT_NE(sampler, VK_NULL_HANDLE);
                EXPECT_NE(view, VK_NULL_HANDLE);
                EXPECT_EQ(layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
                // Ids count from 1, because 0 would equal VK_NULL_HANDLE, the value Acquire
                // returns when it refuses.
                added.push_back(reinterpret_cast<VkDescriptorSet>(static_cast<uintptr_t>(added.size() + 1)));
                return added.back();
            },
            [this](VkDescriptorSet id) { removed.push_back(id); }};
        return std::make_unique<GUI::GuiTextureCache>(backend, capacity, 2);
    }

    std::shared_ptr<Renderer::Texture> Solid(uint8_t red)
    {
        auto texture = std::make_shared<Renderer::Texture>(Context());
        // EXPECT is used here because ASSERT returns without a value and so does not compile in a
        // helper that returns one.
        EXPECT_TRUE(texture->CreateSolidColor(red, 0, 0, 255));
        return texture;
    }

    std::vector<VkDescriptorSet> added;
    std::vector<VkDescriptorSet> removed;
};

TEST_F(GuiTextureCacheTest, APathRegistersOnceWhileItsTextureStaysTheSame)
{
    auto cache = MakeCache(100);
    const auto texture = Solid(255);
    const VkDescriptorSet first = cache->Acquire("ui/a.png", texture);
    EXPECT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(cache->Acquire("ui/a.png", texture), first);
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(cache->LiveCount(), 1u);
    // The render system lost the path (a reload failed): the id stays, its texture alive beside it.
    EXPECT_EQ(cache->Acquire("ui/a.png", nullptr), first);
    cache->RemoveAll();
    EXPECT_EQ(removed, std::vector<VkDescriptorSet>{first});
    EXPECT_EQ(cache->LiveCount(), 0u);
}

TEST_F(GuiTextureCacheTest, TexturesWithoutAnImageOrSamplerGetNoIdAndNoEntry)
{
    auto cache = MakeCache(100);
    const auto empty = std::make_shared<Renderer::Texture>(Context());
    EXPECT_EQ(cache->Acquire("ui/empty.png", empty), VK_NULL_HANDLE);
    EXPECT_EQ(cache->Acquire("ui/none.png", nullptr), VK_NULL_HANDLE);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(cache->LiveCount(), 0u);
}

TEST_F(GuiTextureCacheTest, AReplacedTextureRegistersAgainAndTheOldIdGoesAfterTheFramesInFlight)
{
    auto cache = MakeCache(100);
    auto before = Solid(255);
    const std::weak_ptr<Renderer::Texture> watch = before;
    const VkDescriptorSet oldId = cache->Acquire("ui/a.png", before);
    before.reset(); // the render system retired it: only the cache keeps it alive now
    const VkDescriptorSet newId = cache->Acquire("ui/a.png", Solid(128));
    EXPECT_NE(newId, oldId);
    // The old id, still waiting for its removal, counts as live beside the new one.
    EXPECT_EQ(cache->LiveCount(), 2u);

    cache->OnFrameBegun(); // a frame that may still draw the old id is in flight
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(watch.expired());
    cache->OnFrameBegun();
    EXPECT_EQ(removed, std::vector<VkDescriptorSet>{oldId});
    // The texture is released together with its id; freeing it at the replacement would pull the
    // image from under a frame still drawing it.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cache->LiveCount(), 1u);
    EXPECT_EQ(cache->Acquire("ui/a.png", nullptr), newId);
}

TEST_F(GuiTextureCacheTest, NoIdIsHandedOutBeyondTheCapacityAndEachRefusedPathIsLoggedOnce)
{
    auto cache = MakeCache(2);
    const auto texture = Solid(255);
    EXPECT_NE(cache->Acquire("a", texture), VK_NULL_HANDLE);
    EXPECT_NE(cache->Acquire("b", texture), VK_NULL_HANDLE);
    LogCapture log;
    EXPECT_EQ(cache->Acquire("c", texture), VK_NULL_HANDLE);
    EXPECT_EQ(cache->Acquire("c", texture), VK_NULL_HANDLE);
    EXPECT_EQ(log.Count("all 2 GUI texture ids are in use, c is not shown"), 1u);
    // A replacement that finds no room keeps showing the texture it has.
    const VkDescriptorSet a = cache->Acquire("a", texture);
    EXPECT_EQ(cache->Acquire("a", Solid(64)), a);
    // Two back-end calls in total: neither the refused path nor the refused replacement got that
    // far.
    EXPECT_EQ(added.size(), 2u);
}

} // namespace
} // namespace Orvek::Testing
