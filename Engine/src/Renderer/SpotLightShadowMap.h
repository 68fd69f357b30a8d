#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/ShadowDepthLayers.h"

namespace Orvek::Renderer {

class VulkanContext;

/// Shadow maps of up to four spot lights: one depth layer each, sampled by the main pass as a 2D array.
class SpotLightShadowMap {
public:
    static constexpr uint32_t kMaxLights = 4;

    /// context is not owned.
    explicit SpotLightShadowMap(VulkanContext* context);
    /// Waits for the device and releases everything.
    ~SpotLightShadowMap();
    SpotLightShadowMap(const SpotLightShadowMap&) = delete;
    SpotLightShadowMap& operator=(const SpotLightShadowMap&) = delete;

    /// Builds every object, its layers starting as start says; true at once when already initialised. False
    /// (logged) keeps what was made.
    bool Initialize(uint32_t resolution, ShadowDepthStart start = ShadowDepthStart::Cleared);

    /// Begins light lightIndex's render pass (cleared to depth 1, viewport on the layer); nothing past 3.
    void BeginLight(VkCommandBuffer commandBuffer, uint32_t lightIndex);
    void EndLight(VkCommandBuffer commandBuffer);

    /// View-projection of a spot light: a square frustum of twice outerConeAngle (degrees) along direction,
    /// depth 0 at 0.1 and 1 at range. Finite for range > 0.1 and an angle strictly between 0 and 90.
    static Math::Matrix4 ComputeLightMatrix(const Math::Vector3& position, const Math::Vector3& direction,
                                            float outerConeAngle, float range);

    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetResolution() const { return m_Resolution; }
    VkImageView GetArrayView() const { return m_Layers.GetArrayView(); }
    VkSampler GetSampler() const { return m_Layers.GetSampler(); }
    VkRenderPass GetRenderPass() const { return m_Layers.GetRenderPass(); }
    /// The array view and sampler in the layout the main set samples them in.
    VkDescriptorImageInfo GetDescriptorInfo() const;

private:
    VulkanContext* m_Context;
    uint32_t m_Resolution = 1024;
    ShadowDepthLayers m_Layers;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
