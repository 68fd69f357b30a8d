#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "Renderer/Upscaling/UpscalerType.h"

namespace Orvek::Renderer {

class VulkanContext;

/// What one upscaling dispatch reads. Views are sampled through the upscaler's own sampler.
struct UpscaleInputs {
    VkImageView colour = VK_NULL_HANDLE;        ///< render-size colour, shader-read-only layout; null records nothing
    VkImageView depth = VK_NULL_HANDLE;         ///< depth, depth-stencil-read-only layout
    VkImageView motionVectors = VK_NULL_HANDLE; ///< UV offsets to last frame, shader-read-only; null: no temporal pass
    float sharpness = 0.2f;                     ///< not above 0 (or not a number) sharpens with 0.2
    bool reset = false;                         ///< no temporal reuse this frame
};

/// A temporal upscaler: takes a colour image rendered at a reduced size (with depth and motion vectors) and
/// produces an image at the display size. Every implementation is a chain of compute passes on one context
/// (not owned), which must outlive it.
class IUpscaler {
public:
    /// Releases everything, as Shutdown does.
    virtual ~IUpscaler() = default;
    /// Creates the images and pipelines for these sizes; true at once when initialised, false without a
    /// context, a zero size or when a resource cannot be made (logged, everything released). The built-in
    /// upscalers take the quality but do not use it.
    virtual bool Initialize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight,
                            uint32_t quality) = 0;
    /// When any size differs: Shutdown, then Initialize with the new sizes and quality 2. Whether that worked
    /// shows in GetOutputImageView (null after a failure).
    virtual void Resize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight) = 0;
    /// Records the passes into commandBuffer; nothing while not initialised. Each pass has one descriptor set,
    /// so a dispatch must not be recorded while an earlier one may still execute.
    virtual void Dispatch(VkCommandBuffer commandBuffer, const UpscaleInputs& inputs) = 0;
    /// The next dispatch starts without history.
    virtual void ResetHistory() = 0;
    /// Waits for the device, destroys every Vulkan object and sets the sizes to 0; safe to repeat.
    virtual void Shutdown() = 0;
    virtual UpscalerType GetType() const = 0;
    /// The name the render system's log lines use, such as "FSR 2 (Built-in)".
    virtual const char* GetName() const = 0;
    /// Whether this upscaler can run on the context's device.
    virtual bool IsSupported() const = 0;
    /// The display-size output image's view (general layout); null before initialisation.
    virtual VkImageView GetOutputImageView() const = 0;
};

/// A new upscaler of type 1, 2 or 3 on context (not initialised); null for any other type.
std::unique_ptr<IUpscaler> MakeUpscaler(UpscalerType type, VulkanContext* context);

} // namespace Orvek::Renderer
