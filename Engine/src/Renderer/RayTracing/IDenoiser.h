#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Orvek::Renderer {

/// An image a filter samples, with the layout it is in while the filter's commands run.
struct RTSampledView {
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_GENERAL;
};

/// Filters the noisy output of a traced effect. The denoise operations only record commands; the output is a
/// storage image in the general layout (R16_SFLOAT for visibility, R16G16B16A16_SFLOAT for radiance) and may be
/// the input itself. Each signal is denoised at most once per frame in flight.
class IDenoiser {
public:
    virtual ~IDenoiser() = default;

    virtual bool Initialize(uint32_t width, uint32_t height) = 0;
    virtual void Resize(uint32_t width, uint32_t height) = 0;
    /// Single-channel signals: shadows, ambient occlusion.
    virtual void DenoiseVisibility(VkCommandBuffer commandBuffer, const RTSampledView& input,
                                   const RTSampledView& depth, const RTSampledView& normal, const RTSampledView& motion,
                                   VkImageView output) = 0;
    /// Colour signals: reflections, global illumination, translucency, caustics.
    virtual void DenoiseRadiance(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                                 const RTSampledView& normal, const RTSampledView& motion, VkImageView output) = 0;
    virtual void ResetHistory() = 0;
    virtual void Shutdown() = 0;
};

} // namespace Orvek::Renderer
