/*
 * Exercises three parts of the renderer against a live Vulkan context: the texture slot table of
 * BindlessResourceManager, the async compute scheduler where compute shares the graphics queue
 * family, and the upload of SVG and text pixels as textures. The bindless tests register view and
 * sampler pairs from the fixture's textures and call Update after a batch of changes, which has to
 * clear the dirty flag. Refused calls are checked by their return value and by their log line, so
 * the message texts are part of what is tested.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include <memory>

#include "Build/ContentSource.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/SceneDraw/TextRasterizer.h"
#include "Renderer/AsyncComputeScheduler.h"
#include "Renderer/SVGLoader.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

namespace Orvek::Testing {
namespace {

using Renderer::BindlessResourceManager;

class BindlessTest : public VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so this one must check
        // before it uses Context().
        if (HasFatalFailure()) {
            return;
        }
        for (auto& texture : textures) {
            texture = std::make_unique<Renderer::Texture>(Context());
            ASSERT_TRUE(texture->CreateSolidColor(255, 0, 0, 255));
        }
    }

    VkImageView View(int i) const { return textures[i]->GetImage()->GetView(); }
    VkSampler Sampler(int i) const { return textures[i]->GetSampler()->GetSampler(); }

    // The managers are locals of the test bodies and are gone before these textures are destroyed,
    // except where a test resets one early on purpose.
    std::unique_ptr<Renderer::Texture> textures[3];
};

TEST_F(BindlessTest, SlotsAreHandedOutInOrderAndReusedAfterRelease)
{
    BindlessResourceManager manager(Context());
    ASSERT_TRUE(manager.Initialize());
    EXPECT_LE(manager.GetTextureCapacity(), BindlessResourceManager::kMaxTextures);
    EXPECT_NE(manager.GetDescriptorSet(), VK_NULL_HANDLE);
    manager.Update();
    EXPECT_FALSE(manager.IsDirty()) << "a fresh manager rebuilds nothing and clears dirty";

    EXPECT_EQ(manager.RegisterTexture(View(0), Sampler(0)), 0u);
    EXPECT_EQ(manager.RegisterTexture(View(1), Sampler(1)), 1u);
    EXPECT_EQ(manager.RegisterTexture(View(2), Sampler(2)), 2u);
    manager.Update();
    EXPECT_FALSE(manager.IsDirty());

    // The texture in slot 0 goes away: its slot must not keep pointing at the destroyed view.
    manager.ReleaseTexture(0);
    // Releasing the same slot twice must count once: three registered less one leaves 2, not 1.
    manager.ReleaseTexture(0);
    EXPECT_EQ(manager.GetTextureCount(), 2u);
    EXPECT_TRUE(manager.IsDirty());
    // The view dies between the release and the Update, so Update has to rewrite the table without
    // using it.
    textures[0].reset();
    manager.Update();
    EXPECT_EQ(manager.RegisterTexture(View(1), Sampler(1)), 0u) << "a released slot is reused";
    // The high water mark covers slots 0 to 2, so taking slot 0 again leaves it at 3.
    EXPECT_EQ(manager.GetTextureHighWater(), 3u);
    manager.Update();

    LogCapture log;
    EXPECT_EQ(manager.RegisterTexture(View(1), VK_NULL_HANDLE), BindlessResourceManager::kInvalidSlot);
    EXPECT_TRUE(log.Contains("Invalid texture parameters"));
}

TEST_F(BindlessTest, TableStopsAtItsCapacity)
{
    BindlessResourceManager manager(Context());
    ASSERT_TRUE(manager.Initialize());
    const uint32_t capacity = manager.GetTextureCapacity();
    for (uint32_t i = 0; i < capacity; ++i) {
        // Repeats of one view and sampler are not merged: each call takes a new slot, so call i
        // returns i and a single texture can fill the table.
        ASSERT_EQ(manager.RegisterTexture(View(0), Sampler(0)), i);
    }
    LogCapture log;
    EXPECT_EQ(manager.RegisterTexture(View(0), Sampler(0)), BindlessResourceManager::kInvalidSlot);
    EXPECT_TRUE(log.Contains("No free texture slots available"));
    manager.Update();
}

class AsyncComputeTest : public VulkanTest {};

TEST_F(AsyncComputeTest, SharedQueueFamilyLeavesTheSchedulerOff)
{
    // Only a device with one family for both kinds of work is sure to take the disabled path, so
    // others skip.
    if (Context()->computeQueueFamily != Context()->graphicsQueueFamily) {
        GTEST_SKIP() << "device has a dedicated compute family";
    }
    LogCapture log;
    Renderer::AsyncComputeScheduler scheduler;
    EXPECT_FALSE(scheduler.Initialize(Context(), 2));
    EXPECT_TRUE(log.Contains("AsyncComputeScheduler: No dedicated compute queue — async compute disabled"));
    // After a failed Initialize the scheduler must stay callable: the queries answer false or a
    // null handle, and BeginFrame and Shutdown have to cope with nothing having been set up.
    scheduler.BeginFrame(0);
    EXPECT_FALSE(scheduler.IsAsyncEnabled(1));
    EXPECT_EQ(scheduler.BeginComputeWork(0, 1), VK_NULL_HANDLE);
    EXPECT_EQ(scheduler.GetComputeFinishedSemaphore(0), VK_NULL_HANDLE);
    scheduler.Shutdown();
}

class RasterisedTextureTest : public VulkanTest {};

TEST_F(RasterisedTextureTest, SvgAndTextUploadAsTextures)
{
    TempFolder folder;
    folder.WriteFile("icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"12\">"
                                 "<circle cx=\"6\" cy=\"6\" r=\"5\" fill=\"#00ff00\"/></svg>");
    const auto content = Build::ContentSource::FromFolder(folder.Path());
    // The scale applies to both sides, so at 2 the 24 x 12 drawing becomes a 48 x 24 texture.
    std::shared_ptr<Renderer::Texture> svg = Renderer::SVGLoader::LoadAsTexture(Context(), content, "icon.svg", 2.0f);
    ASSERT_NE(svg, nullptr);
    EXPECT_TRUE(svg->IsValid());
    EXPECT_EQ(svg->GetWidth(), 48u);
    EXPECT_EQ(svg->GetHeight(), 24u);
    EXPECT_EQ(Renderer::SVGLoader::LoadAsTexture(Context(), content, "none.svg", 1.0f), nullptr);

    ECS::TextComponent text;
    text.text = "Orvek";
    text.fontPath = "sans.ttf";
    text.textureWidth = 128;
    text.textureHeight = 64;
    // Without the font the text is its background alone, which uploads all the same.
    std::error_code ignored;
    // The error_code overload reports a missing font through its argument instead of throwing, so
    // the test also runs on machines without it.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "sans.ttf", ignored);
    Renderer::TextRasterizer rasterizer(&content);
    const std::vector<uint8_t> pixels = rasterizer.Rasterize(text);
    const Renderer::TextRasterizer::Extent extent = Renderer::TextRasterizer::GetTextureExtent(text);
    // CreateFromData below gets a bare pointer with no length, so this check is fatal: a shorter
    // vector would be read past its end.
    ASSERT_EQ(pixels.size(), size_t(extent.width) * extent.height * 4);
    Renderer::Texture texture(Context());
    ASSERT_TRUE(texture.CreateFromData(pixels.data(), extent.width, extent.height, 4, VK_FORMAT_R8G8B8A8_SRGB,
                                       Renderer::LinearSamplerDesc()));
    EXPECT_TRUE(texture.IsValid());
}

} // namespace
} // namespace Orvek::Testing
