#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/ShadowDepthStart.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanContext;

/// Right-handed view from eye looking along direction (unit length) with the given up vector.
Math::Matrix4 ShadowLookAt(const Math::Vector3& eye, const Math::Vector3& direction, const Math::Vector3& up);
/// Right-handed perspective for a local light's map: square, depth 0 at 0.1 and 1 at range, no axis flipped;
/// focal is 1 / tan(half the field of view).
Math::Matrix4 ShadowPerspective(float focal, float range);

/// The depth-only render pass every shadow map draws with: cleared, stored, left for the shaders to read;
/// VK_NULL_HANDLE on failure. keepOutsideArea starts from the layout the shaders read, so texels outside the
/// render area keep their depth (the layer must be in that layout); loadArea also keeps the render area's
/// depth (loaded, not cleared). All these passes are compatible.
VkRenderPass CreateShadowDepthRenderPass(VkDevice device, bool keepOutsideArea = false, bool loadArea = false);
/// The comparison sampler the shading reads shadow maps with (outside the map: lit).
SamplerDesc ShadowComparisonSampler();
/// The D32 image of a shadow map: layers layers (six per cube for a cube shape) of resolution x resolution,
/// drawn into one layer at a time, sampled through an array view and (when it starts cleared) cleared at creation.
ImageDesc ShadowDepthImage(ImageShape shape, uint32_t resolution, uint32_t layers);
/// Leaves every layer of a new shadow depth image in DEPTH_STENCIL_READ_ONLY_OPTIMAL, cleared to 1 when start is
/// Cleared (a layer never rendered then reads lit); label names the one-time commands.
bool StartShadowDepth(VulkanContext* context, VkImage image, uint32_t layers, ShadowDepthStart start,
                      const char* label);

/// The messages a layered depth map logs for each failing step, so each map keeps its own wording.
struct ShadowDepthMessages {
    const char* image;
    const char* memoryType;
    const char* allocation;
    const char* arrayView;
    const char* layerView; ///< takes the layer index
    const char* renderPass;
    const char* framebuffer; ///< takes the layer index
    const char* sampler;
    const char* clear;
};

/// What a layered depth map is made of.
struct ShadowDepthLayout {
    uint32_t resolution = 1024;
    uint32_t layers = 1;
    ImageShape shape = ImageShape::Flat; ///< Cube: sampled as a cube array
    ShadowDepthStart start = ShadowDepthStart::Cleared;
};

/// A D32 depth image of several layers, a view of all of them, one view and framebuffer per layer, a
/// depth-only render pass and a comparison sampler: what the local lights' shadow maps share. Every layer is in
/// DEPTH_STENCIL_READ_ONLY_OPTIMAL from creation on, cleared to depth 1 (a layer never rendered reads lit) unless
/// the layout starts Undefined.
class ShadowDepthLayers {
public:
    ShadowDepthLayers() = default;
    ~ShadowDepthLayers() { Destroy(); }
    ShadowDepthLayers(const ShadowDepthLayers&) = delete;
    ShadowDepthLayers& operator=(const ShadowDepthLayers&) = delete;

    /// Creates everything in order (image, memory, views, render pass, framebuffers, sampler, start); the first
    /// failing step logs its message and returns false, keeping what was made until Destroy.
    bool Create(VulkanContext* context, const ShadowDepthLayout& layout, const ShadowDepthMessages& messages);
    /// Waits for the device when anything exists, then destroys it; may be repeated.
    void Destroy();

    /// Begins layer's render pass cleared to depth 1 with inline contents, viewport and scissor on the whole
    /// layer; nothing for a layer past the count.
    void Begin(VkCommandBuffer commandBuffer, uint32_t layer) const;

    uint32_t GetResolution() const { return m_Layout.resolution; }
    uint32_t GetLayerCount() const { return m_Layout.layers; }
    VkImageView GetArrayView() const { return m_Image.GetView(); }
    VkSampler GetSampler() const { return m_Sampler.GetSampler(); }
    VkRenderPass GetRenderPass() const { return m_RenderPass.Get(); }
    VkFramebuffer GetFramebuffer(uint32_t layer) const
    {
        return layer < m_Framebuffers.size() ? m_Framebuffers[layer].Get() : VK_NULL_HANDLE;
    }

private:
    bool CreateImage(const ShadowDepthMessages& messages);
    bool CreateRenderPass(const ShadowDepthMessages& messages);
    bool CreateFramebuffers(const ShadowDepthMessages& messages);
    bool CreateSampler(const ShadowDepthMessages& messages);

    VulkanContext* m_Context = nullptr;
    ShadowDepthLayout m_Layout;
    VulkanImage m_Image;
    VulkanOwned<VkRenderPass> m_RenderPass;
    std::vector<VulkanOwned<VkFramebuffer>> m_Framebuffers;
    VulkanSampler m_Sampler;
};

} // namespace Orvek::Renderer
