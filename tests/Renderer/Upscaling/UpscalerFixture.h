/*
 * Gives upscaler tests what they need around a dispatch: input textures made from floats, a depth
 * image, a submit that waits, and a read-back into floats. A test builds textures with Image, Grey
 * or Motion, gathers their views with Inputs, runs Dispatch and then checks the Pixels that Read
 * returns. Each GPU step is submitted and waited for on its own, so steps take effect in the order
 * the test calls them. The working directory is process-wide state that SetUp changes and TearDown
 * puts back.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Renderer/Texture.h"
#include "Renderer/Upscaling/IUpscaler.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"
#include "Support/HalfFloat.h"
#include "Support/VulkanTestEnvironment.h"

namespace Orvek::Testing {

/// An image read back: four floats per pixel, rows top to bottom.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgba;

    // Red(20, 45) of a 160 wide image is element (45 * 160 + 20) * 4 = 28880. Nothing checks the
    // range: x must be below width and y below height, or the value comes from another row or from
    // past the end.
    float Red(uint32_t x, uint32_t y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    float Alpha(uint32_t x, uint32_t y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

/// Runs upscalers on images of the test's own on the shared headless context, from the folder that holds the
/// compiled "shaders/".
class UpscalerTest : public VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // A fatal failure in the base returns only from the base's SetUp; without this check the
        // depth image would be made with no working context.
        if (HasFatalFailure()) {
            return;
        }
        // Saved before the change, for TearDown to restore.
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(BinFolder());
        MakeDepth();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the depth image is released before the base tears down.
        m_Depth.Destroy();
        std::filesystem::current_path(m_Previous);
        VulkanTest::TearDown();
    }

    /// The build's folder that holds "shaders/".
    static std::filesystem::path BinFolder()
    {
        std::filesystem::path shaders(ORVEK_SHADER_DIR);
        // "bin/shaders/" has an empty file name, and its parent_path is "bin/shaders", not "bin".
        // Without this step the function would return the shader folder itself and "shaders/"
        // would be looked for inside it.
        if (!shaders.has_filename()) {
            shaders = shaders.parent_path(); // a trailing separator
        }
        return shaders.parent_path();
    }

    /// A grey image of width x height (value of grey(x, y) in every colour channel, alpha 1), sampled.
    std::unique_ptr<Renderer::Texture> Grey(uint32_t width, uint32_t height,
                                            const std::function<float(uint32_t, uint32_t)>& grey)
    {
        std::vector<float> rgba;
        rgba.reserve(static_cast<size_t>(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const float g = grey(x, y);
                rgba.insert(rgba.end(), {g, g, g, 1.0f});
            }
        }
        return Image(width, height, rgba);
    }

    /// Motion vectors of width x height, all (u, v) in UV units.
    std::unique_ptr<Renderer::Texture> Motion(uint32_t width, uint32_t height, float u, float v)
    {
        // kPlainTemporal reads history at uv - motion, so u = 0.1 says the content was a tenth of
        // the width further left in the previous frame. It samples the vectors by UV, so a 4 x 4
        // image is enough for a uniform motion at any render size.
        std::vector<float> rgba;
        for (uint32_t i = 0; i < width * height; ++i) {
            rgba.insert(rgba.end(), {u, v, 0.0f, 0.0f});
        }
        return Image(width, height, rgba);
    }

    // Makes a sampled texture of 32-bit floats, 16 bytes a pixel; rgba must hold width * height *
    // 4 values, rows top to bottom. The check is an EXPECT because an ASSERT can't be used in a
    // function that returns a value, so a failed texture is still returned.
    std::unique_ptr<Renderer::Texture> Image(uint32_t width, uint32_t height, const std::vector<float>& rgba)
    {
        auto texture = std::make_unique<Renderer::Texture>(Context());
        Renderer::SamplerDesc sampler;
        sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        EXPECT_TRUE(texture->CreateFromData(rgba.data(), width, height, 16, VK_FORMAT_R32G32B32A32_SFLOAT, sampler));
        return texture;
    }

    /// One dispatch, submitted and waited for.
    void Dispatch(Renderer::IUpscaler& upscaler, const Renderer::UpscaleInputs& inputs)
    {
        // Because the wait ends before this returns, the caller may then release its inputs or
        // read the result. A failed ASSERT leaves only this function, and the test goes on.
        Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("upscaler test"));
        upscaler.Dispatch(commands.GetCommandBuffer(), inputs);
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    /// Inputs of colour with the depth of the fixture and, when given, motion vectors.
    Renderer::UpscaleInputs Inputs(const Renderer::Texture& colour, const Renderer::Texture* motion = nullptr,
                                   float sharpness = 0.2f) const
    {
        // Holds bare view handles and owns nothing: colour and motion must stay alive until
        // Dispatch has returned.
        Renderer::UpscaleInputs inputs;
        inputs.colour = colour.GetDescriptorInfo().imageView;
        inputs.depth = m_Depth.GetView();
        inputs.motionVectors = motion != nullptr ? motion->GetDescriptorInfo().imageView : VK_NULL_HANDLE;
        inputs.sharpness = sharpness;
        return inputs;
    }

    /// Reads a half-float image in the general layout.
    Pixels Read(VkImage image, uint32_t width, uint32_t height)
    {
        Pixels pixels;
        pixels.width = width;
        pixels.height = height;
        Renderer::VulkanBuffer readback(Context());
        // Four half floats make 8 bytes a pixel, so 160 x 90 takes 115200 bytes.
        EXPECT_TRUE(readback.Create(static_cast<uint64_t>(width) * height * 8, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true));
        Renderer::OneTimeCommands commands(Context());
        EXPECT_TRUE(commands.Begin("upscaler readback"));
        const VkCommandBuffer cmd = commands.GetCommandBuffer();
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        // Covers both ways an image is written before a read-back: by a compute pass, or by the
        // clear in Fill. Without the barrier the copy could miss those writes.
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
        // The zeroed row length and image height mean tightly packed rows, which is the layout
        // halves expects.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        // The image must really be in the general layout and allow transfer reads; nothing here
        // moves it to another layout.
        vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_GENERAL, readback.GetBuffer(), 1, &region);
        EXPECT_TRUE(commands.SubmitAndWait());
        std::vector<uint16_t> halves(static_cast<size_t>(width) * height * 4);
        EXPECT_TRUE(readback.ReadData(halves.data(), halves.size() * 2, 0));
        pixels.rgba.resize(halves.size());
        for (size_t i = 0; i < halves.size(); ++i) {
            pixels.rgba[i] = HalfToFloat(halves[i]);
        }
        return pixels;
    }

    /// Fills an image in the general layout with one value in every channel.
    void Fill(VkImage image, float value)
    {
        // Needs an image that allows transfer writes. A later Read sees the value, as its barrier
        // waits for transfer writes too.
        Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("upscaler fill"));
        VkClearColorValue colour{};
        colour.float32[0] = colour.float32[1] = colour.float32[2] = colour.float32[3] = value;
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(commands.GetCommandBuffer(), image, VK_IMAGE_LAYOUT_GENERAL, &colour, 1, &range);
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    // Made once per test in SetUp; Inputs hands its view to every dispatch.
    Renderer::VulkanImage m_Depth;

private:
    /// A small depth image in the depth-stencil read-only layout, as the swapchain's depth is sampled.
    void MakeDepth()
    {
        // Nothing is ever written to this image, and the change from the undefined layout keeps no
        // contents, so no test may depend on its depth values. It is there to give the depth
        // binding a valid view.
        Renderer::ImageDesc desc;
        desc.format = VK_FORMAT_D32_SFLOAT;
        desc.width = desc.height = 4;
        desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        ASSERT_TRUE(m_Depth.Create(Context(), desc));
        Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("upscaler depth"));
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // No earlier write has to be waited for, hence the empty source access and the top-of-pipe
        // stage; the layout change must only be done before a compute shader samples the image.
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = m_Depth.GetImage();
        barrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands.GetCommandBuffer(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    std::filesystem::path m_Previous;
};

} // namespace Orvek::Testing
