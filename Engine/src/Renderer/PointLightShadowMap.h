#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/ShadowDepthLayers.h"

namespace Orvek::Renderer {

class VulkanContext;

/// Shadow maps of up to four point lights: six depth faces each (+X, -X, +Y, -Y, +Z, -Z), all in one 24-layer
/// cube-compatible image, so light i is cube i of the cube-array view the main pass samples. Needs the device's
/// imageCubeArray feature.
class PointLightShadowMap {
public:
    static constexpr uint32_t kMaxLights = 4;
    static constexpr uint32_t kFaces = 6;
    static constexpr uint32_t kLayers = kMaxLights * kFaces;

    /// context is not owned.
    explicit PointLightShadowMap(VulkanContext* context);
    ~PointLightShadowMap();
    PointLightShadowMap(const PointLightShadowMap&) = delete;
    PointLightShadowMap& operator=(const PointLightShadowMap&) = delete;

    /// Builds every object at resolution texels per face side, its faces starting as start says; true at once
    /// when already initialised (the resolution then stays). False (logged) keeps what was made until Shutdown.
    bool Initialize(uint32_t resolution, ShadowDepthStart start = ShadowDepthStart::Cleared);
    /// Waits for the device and releases everything.
    void Shutdown();

    /// Begins the render pass of light lightIndex's face (cleared to depth 1, viewport on the face); nothing
    /// past layer 23.
    void BeginFace(VkCommandBuffer commandBuffer, uint32_t lightIndex, uint32_t face);
    void EndFace(VkCommandBuffer commandBuffer);

    /// View-projection of one cube face seen from position, depth 0 at 0.1 and 1 at range; a face of 6 or more
    /// counts as face 0. Range must exceed 0.1 for a finite matrix.
    static Math::Matrix4 ComputeFaceMatrix(const Math::Vector3& position, float range, uint32_t face);

    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetResolution() const { return m_Resolution; }
    VkImageView GetArrayView() const { return m_Layers.GetArrayView(); }
    VkSampler GetSampler() const { return m_Layers.GetSampler(); }
    VkRenderPass GetRenderPass() const { return m_Layers.GetRenderPass(); }
    /// The cube-array view and sampler in the layout the main set samples them in.
    VkDescriptorImageInfo GetDescriptorInfo() const;

private:
    VulkanContext* m_Context;
    uint32_t m_Resolution = 512;
    ShadowDepthLayers m_Layers;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
