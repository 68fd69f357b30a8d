#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <initializer_list>

#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanContext;

/// One compute pass of an upscaler: its layouts, pool and pipeline and its one descriptor set. It counts as
/// present when it has a pipeline.
struct UpscalerComputePass {
    ComputePassObjects objects;
    VkDescriptorSet set = VK_NULL_HANDLE;

    bool IsPresent() const { return static_cast<bool>(objects.pipeline); }
    void Reset()
    {
        objects.Reset();
        set = VK_NULL_HANDLE;
    }
};

/// A display-size half-float image of an upscaler (storage, sampled, copy source and destination), whose
/// memory is counted in the context's allocatedBytes while it exists.
class UpscalerImage {
public:
    static constexpr VkFormat kFormat = VK_FORMAT_R16G16B16A16_SFLOAT;

    /// False (nothing kept) when the image, its memory or its view cannot be made.
    bool Create(VulkanContext* context, uint32_t width, uint32_t height);
    /// Releases the image and takes its memory off the count; harmless when there is none.
    void Destroy();
    bool Exists() const { return m_Image.GetImage() != VK_NULL_HANDLE; }
    VkImage GetImage() const { return m_Image.GetImage(); }
    VkImageView GetView() const { return m_Image.GetView(); }

private:
    VulkanImage m_Image;
    VulkanContext* m_Context = nullptr;
    uint64_t m_CountedBytes = 0;
};

/// Push constants of the upscale passes (Lanczos, EASU): output then input size, then four zero words.
struct UpscalePush {
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    uint32_t inputWidth = 0;
    uint32_t inputHeight = 0;
    float zero = 0.0f;
    uint32_t unused[3] = {};
};
static_assert(sizeof(UpscalePush) == 32);

/// Push constants of the sharpen passes (CAS, RCAS).
struct SharpenPush {
    uint32_t width = 0;
    uint32_t height = 0;
    float sharpness = 0.2f;
    float zero = 0.0f;
};
static_assert(sizeof(SharpenPush) == 16);

/// The sharpness a dispatch uses: the caller's when above 0 and finite, else 0.2.
float EffectiveSharpness(float requested);

/// One image descriptor of a pass's set.
struct UpscalerImageWrite {
    uint32_t binding = 0;
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_GENERAL;
    bool storage = false; ///< a storage image; otherwise sampled through the chain's sampler
};

/// What every built-in upscaler is made of: its context (not owned) and four sizes, the intermediate and output
/// images, the sampler, and the Lanczos and CAS passes with their steps. Failure lines start with the owner's
/// prefix ("FSR 2", "DLSS" or "XeSS").
class UpscalerChain {
public:
    UpscalerChain(VulkanContext* context, const char* prefix) : context(context), prefix(prefix) {}

    /// Stores the sizes when none is 0 (else logs the images' failure and returns false before any Vulkan call).
    bool AcceptSizes(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight);
    /// The intermediate and output images, then as many of the historyCount history images as can be made (a
    /// failure there disables temporal reuse, logged, and is not an error), the sampler and the move of every
    /// image to the general layout; logs "<prefix>: Created upscaler images (WxH)".
    bool CreateImages(UpscalerImage* history, uint32_t historyCount);
    /// A two-binding pass (0 sampled input, 1 storage output) of the shader "<passName>.spv", found through
    /// LoadComputeShader. The objects made before a failing step stay for Release.
    bool BuildPass(const char* passName, uint32_t pushBytes, UpscalerComputePass& pass) const;

    /// Upscales colour (shader-read-only) into the intermediate image with pass, then a compute-to-compute barrier.
    void RecordUpscale(VkCommandBuffer commandBuffer, const UpscalerComputePass& pass, VkImageView colour) const;
    /// Sharpens the intermediate image into the output with pass, then a barrier to compute and fragment reads.
    void RecordSharpen(VkCommandBuffer commandBuffer, const UpscalerComputePass& pass, float sharpness) const;
    /// Writes the views into pass's set, binds pipeline and set, pushes push and dispatches display-size tiles.
    void RecordPass(VkCommandBuffer commandBuffer, const UpscalerComputePass& pass,
                    std::initializer_list<UpscalerImageWrite> images, const void* push, uint32_t pushBytes) const;

    /// Releases the chain's own objects (after the caller waited for the device) and zeroes the sizes.
    void Release();

    VulkanContext* context;
    const char* prefix;
    uint32_t renderWidth = 0;
    uint32_t renderHeight = 0;
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    bool initialized = false;
    bool historyReset = false;
    UpscalerImage intermediateImage;
    UpscalerImage outputImage;
    VulkanSampler sampler;
    UpscalerComputePass lanczos;
    UpscalerComputePass cas;
};

} // namespace Orvek::Renderer
