#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "Math/Matrix4.h"
#include "Renderer/ClusteredLighting.h"
#include "Renderer/DDGIProbeSystem.h"
#include "Renderer/VolumetricFog.h"

namespace Orvek::Renderer {
class RenderCamera;
class VulkanContext;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class SceneGather;
struct GatheredLight;

/// What one frame's compute lighting is recorded from, outside the main pass.
struct ComputeLightingFrame {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    const SceneGather* gather = nullptr;      ///< the frame's gather; null records nothing
    std::span<const GatheredLight> lights;    ///< the frame's gathered lights
    Renderer::RenderCamera* camera = nullptr; ///< null records nothing
    uint32_t frame = 0;                       ///< frame in flight
    uint64_t frameSerial = 0;                 ///< the renderer's frame count
    uint32_t width = 0;                       ///< swapchain size, 0 x 0 without one
    uint32_t height = 0;
    bool skipClusteredLights = false; ///< the player's switch: no light assignment
    /// An entity's world matrix through its parents (for the voxelised triangles).
    std::function<Math::Matrix4(Entity)> worldMatrix;
    /// Depth and normal images for the probe lighting's screen pass; none skips it.
    VkImageView depthView = VK_NULL_HANDLE;
    VkImageView normalView = VK_NULL_HANDLE;
};

/// Clustered lighting, probe-grid global illumination and volumetric fog: made in that order by Start with
/// the configurations below (probe lighting and fog disabled unless a caller enables them before the render
/// system initialises), recorded before the main pass in the same order, and the source of the main sets'
/// light-grid and light-index bindings.
class ComputeLightingPass : public IScenePass {
public:
    ComputeLightingPass() = default;
    ~ComputeLightingPass() override;
    ComputeLightingPass(const ComputeLightingPass&) = delete;
    ComputeLightingPass& operator=(const ComputeLightingPass&) = delete;

    /// The configurations Initialize uses; the render system's are the defaults with both disabled.
    void SetConfigs(const Renderer::DDGIConfig& ddgi, const Renderer::VolumetricFogConfig& fog);
    static Renderer::DDGIConfig DefaultDDGIConfig();
    static Renderer::VolumetricFogConfig DefaultFogConfig();

    /// Makes the three systems on the context (the clustered one with the swapchain size); one that cannot
    /// start is logged and left out. A second call changes nothing.
    void Start(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Compute; }
    /// The frame's light assignment, probe lighting and fog from the frame's camera.
    PassCounts Record(const ScenePassFrame& frame) override;
    /// Shuts the clustered lighting down; the probe lighting and the fog go with the pass.
    void Shutdown() override;

    /// Advances the fog clock while the fog runs.
    void AdvanceFogClock(float dt);
    /// Light assignment, probe lighting and fog of one frame, in that order, outside any render pass.
    void Record(const ComputeLightingFrame& frame);

    Renderer::ClusteredLightingSystem* GetClusteredLighting() const { return m_Clustered.get(); }
    Renderer::DDGIProbeSystem* GetDDGI() const { return m_DDGI.get(); }
    Renderer::VolumetricFogSystem* GetFog() const { return m_Fog.get(); }
    /// The buffer of frame f the main sets bind at the light-grid (and light-index) binding; null without one.
    VkBuffer LightGridBuffer(uint32_t frame) const;
    VkBuffer LightIndexBuffer(uint32_t frame) const;
    /// Dispatches the three systems recorded since start-up.
    uint32_t GetDispatchCount() const;
    float GetFogClock() const { return m_FogClock; }

private:
    Renderer::DDGIConfig m_DDGIConfig = DefaultDDGIConfig();
    Renderer::VolumetricFogConfig m_FogConfig = DefaultFogConfig();
    std::unique_ptr<Renderer::ClusteredLightingSystem> m_Clustered;
    std::unique_ptr<Renderer::DDGIProbeSystem> m_DDGI;
    std::unique_ptr<Renderer::VolumetricFogSystem> m_Fog;
    std::vector<Renderer::ClusterLight> m_Lights; ///< this frame's records, kept for their storage
    std::vector<float> m_Triangles;               ///< the last voxelisation's triangles
    float m_FogClock = 0.0f;
    bool m_Started = false;
    bool m_WarnedTriangleCap = false;
};

} // namespace Orvek::ECS
