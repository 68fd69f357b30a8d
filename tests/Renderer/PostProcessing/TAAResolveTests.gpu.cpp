/*
 * Runs the temporal resolve shader of the post-processing stage by itself on small images and
 * compares the result pixel by pixel on the CPU. The stage only supplies the compute pipeline and
 * its layouts; Resolve builds the input images, the descriptor set and the output, records the
 * dispatch, waits for it and converts the half-float result back. Image and Checkerboard produce
 * the inputs, and ExpectNear does the comparison. Every call to Resolve starts from fresh images,
 * so no history passes from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Renderer/PostProcessing/PostProcessing.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"
#include "Support/HalfFloat.h"
#include "Support/VulkanTestEnvironment.h"

namespace Orvek::Testing {
namespace {

using Renderer::PostProcessing;
// Resolve dispatches a single work group and then reads every pixel, so the image must not be
// larger than one group covers.
constexpr uint32_t kSize = 8;

/// One grey value per pixel of a kSize x kSize image.
using Grey = std::vector<float>;

// Even x + y gets a, odd gets b: pixel 0 is a, pixels 1 and 8 are b. Each pixel therefore has
// direct neighbours of the other value, and its surroundings span the whole range from a to b.
Grey Checkerboard(float a, float b)
{
    Grey grey(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            grey[y * kSize + x] = ((x + y) % 2 == 0) ? a : b;
        }
    }
    return grey;
}

/// The stage's resolve dispatched by the test alone, on images of its own (the stage writes none of its sets).
class TAAResolveTest : public VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // After a fatal failure in the base class there may be no context to start the stage on.
        if (HasFatalFailure()) {
            return;
        }
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(ORVEK_SHADER_DIR).parent_path().parent_path());
        // No render pass: only the resolve is wanted here.
        ASSERT_TRUE(stage.Initialize(Context(), VK_NULL_HANDLE, kSize, kSize, nullptr));
        ASSERT_TRUE(stage.IsTAAReady());
    }

    void TearDown() override
    {
        // The stage is a plain member and would outlive TearDown, so its Vulkan objects are
        // released here, before the base class runs its own teardown.
        stage.Shutdown();
        std::filesystem::current_path(m_Previous);
        VulkanTest::TearDown();
    }

    std::unique_ptr<Renderer::Texture> Image(const Grey& grey, float alpha = 1.0f)
    {
        std::vector<float> rgba;
        for (const float g : grey) {
            // The grey value goes into all three colour channels, so reading back red alone is
            // enough.
            rgba.insert(rgba.end(), {g, g, g, alpha});
        }
        auto texture = std::make_unique<Renderer::Texture>(Context());
        Renderer::SamplerDesc sampler;
        // A lookup outside the image gives the nearest edge pixel instead of wrapping round. A
        // uniform history thus still reads as its own value out there, and only the shader's own
        // range check can turn it away.
        sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        // 16 is the size of one pixel in bytes, four 32-bit floats, so the test values arrive
        // without being rounded to a smaller format.
        EXPECT_TRUE(texture->CreateFromData(rgba.data(), kSize, kSize, 16, VK_FORMAT_R32G32B32A32_SFLOAT, sampler));
        return texture;
    }

    /// Runs the resolve on current, history and a uniform velocity; the red channel of the result.
    Grey Resolve(const Grey& current, const Grey& history, float velocity, float feedback, float sharpness)
    {
        const VkDevice device = Context()->device;
        // The four textures stay in locals until the function returns, because the descriptor set
        // refers to them until the submitted work has finished.
        const auto currentImage = Image(current);
        const auto historyImage = Image(history);
        // The velocity fills all four channels, alpha included, so x and y move by the same
        // amount.
        const auto velocityImage = Image(Grey(kSize * kSize, velocity), velocity);
        // One depth everywhere, so no pixel stands out from its neighbours by depth.
        const auto depthImage = Image(Grey(kSize * kSize, 1.0f));

        Renderer::VulkanImage output(Context());
        Renderer::ImageDesc outputDesc;
        // The stage's own history format, so the shader writes to the kind of image it meets in
        // the stage.
        outputDesc.format = PostProcessing::kHistoryFormat;
        outputDesc.width = kSize;
        outputDesc.height = kSize;
        outputDesc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        EXPECT_TRUE(output.Create(outputDesc));
        const VkImageView outputView = output.GetView();

        // Exactly enough for the one set allocated below: four sampled inputs and one storage
        // image.
        const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4},
                                              {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = sizes;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), VK_SUCCESS);
        const VkDescriptorSetLayout layout = stage.GetTAADescriptorSetLayout();
        VkDescriptorSetAllocateInfo allocInfo{};
        allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocInfo.descriptorPool = pool;
        allocInfo.descriptorSetCount = 1;
        allocInfo.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        EXPECT_EQ(vkAllocateDescriptorSets(device, &allocInfo, &set), VK_SUCCESS);

        // The position in this array is the binding number: 0 current, 1 history, 2 velocity, 3
        // depth. The output follows as binding 4.
        const VkDescriptorImageInfo inputs[4] = {currentImage->GetDescriptorInfo(), historyImage->GetDescriptorInfo(),
                                                 velocityImage->GetDescriptorInfo(), depthImage->GetDescriptorInfo()};
        // A storage image needs no sampler. The layout named here must be the one the first
        // barrier brings the image into.
        const VkDescriptorImageInfo outputInfo{VK_NULL_HANDLE, outputView, VK_IMAGE_LAYOUT_GENERAL};
        VkWriteDescriptorSet writes[5]{};
        for (uint32_t i = 0; i < 5; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType =
                i < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            // The writes only point at these structures, so they have to stay alive until
            // vkUpdateDescriptorSets has returned.
            writes[i].pImageInfo = i < 4 ? &inputs[i] : &outputInfo;
        }
        vkUpdateDescriptorSets(device, 5, writes, 0, nullptr);

        Renderer::VulkanBuffer readback(Context());
        // Eight bytes per pixel, four 16-bit halves: 8 x 8 x 8 = 512 bytes.
        EXPECT_TRUE(readback.Create(kSize * kSize * 8, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true));

        Renderer::OneTimeCommands commands(Context());
        EXPECT_TRUE(commands.Begin("TAA test"));
        const VkCommandBuffer cmd = commands.GetCommandBuffer();
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        // The new image holds nothing worth keeping, so its contents may be discarded and there is
        // no earlier access to wait for.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = output.GetImage();
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, stage.GetTAAPipeline());
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, stage.GetTAAPipelineLayout(), 0, 1, &set, 0,
                                nullptr);
        // Both feedback values are the same, so the weight of the history does not depend on which
        // of them the shader uses. The texel size is 1 / 8 = 0.125.
        const PostProcessing::TAAParams params{
            {float(kSize), float(kSize)}, {1.0f / kSize, 1.0f / kSize}, feedback, feedback, sharpness, 0};
        vkCmdPushConstants(cmd, stage.GetTAAPipelineLayout(), VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(params), &params);
        vkCmdDispatch(cmd, 1, 1, 1);
        // The same barrier is used again for the way out: the shader's writes must be finished and
        // visible before the copy reads them, in the layout the copy names.
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
        // Row length and image height stay 0, which means tightly packed rows, so pixel i starts
        // at half number i * 4.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {kSize, kSize, 1};
        vkCmdCopyImageToBuffer(cmd, output.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.GetBuffer(), 1,
                               &region);
        // The buffer may be read and the pool destroyed only after this wait.
        EXPECT_TRUE(commands.SubmitAndWait());

        std::vector<uint16_t> halves(kSize * kSize * 4);
        EXPECT_TRUE(readback.ReadData(halves.data(), halves.size() * 2, 0));
        // Destroying the pool also frees the set allocated from it.
        vkDestroyDescriptorPool(device, pool, nullptr);
        Grey red(kSize * kSize);
        for (size_t i = 0; i < red.size(); ++i) {
            // Takes the first of each four halves, so pixel 9 comes from entry 36.
            red[i] = HalfToFloat(halves[i * 4]);
        }
        return red;
    }

    // Both lists must have the same length, as the loop runs over actual alone. The tolerance of
    // 0.01 is far above the half-float step near 0.8, about 0.0005.
    static void ExpectNear(const Grey& actual, const Grey& expected, const char* what)
    {
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i], expected[i], 0.01f) << what << " at pixel " << i;
        }
    }

    PostProcessing stage;
    std::filesystem::path m_Previous;
};

TEST_F(TAAResolveTest, StillHistoryEqualToTheInputReturnsTheInput)
{
    const Grey current = Checkerboard(0.2f, 0.8f);
    // A blend of two equal values is that value at any weight: 0.1 x 0.2 + 0.9 x 0.2 = 0.2.
    // Sharpness is 0, since sharpening would push the two greys of the board apart.
    ExpectNear(Resolve(current, current, 0.0f, 0.9f, 0.0f), current, "still, equal history");
}

TEST_F(TAAResolveTest, HistoryFromOutsideTheImageIsReplacedByTheInput)
{
    const Grey current = Checkerboard(0.2f, 0.8f);
    // The two runs below differ only in velocity, so the change from a flat 0.5 to the
    // checkerboard comes from the range check alone. Pixel centres lie between 0.0625 and 0.9375;
    // a shift of 2 takes them all outside 0..1, whichever sign the shader applies.
    const Grey history(kSize * kSize, 0.5f); // inside every pixel's neighbourhood
    // Full feedback: with valid history the result is the history itself.
    ExpectNear(Resolve(current, history, 0.0f, 1.0f, 0.0f), history, "history in the image");
    // A velocity of -2 moves every history lookup past the image's edge.
    ExpectNear(Resolve(current, history, -2.0f, 1.0f, 0.0f), current, "history outside 0..1");
}

} // namespace
} // namespace Orvek::Testing
