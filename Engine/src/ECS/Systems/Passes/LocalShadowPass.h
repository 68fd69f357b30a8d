#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "Math/Matrix4.h"
#include "Math/Vector3.h"

namespace Orvek::Renderer {
struct LightingUBO;
class MergedGeometryBuffer;
class PointLightShadowMap;
struct ShadowDataSSBO;
class SpotLightShadowMap;
class VulkanPipeline;
class VulkanShader;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class World;
struct EntityGPUBuffers;
struct GatheredLight;
struct RenderFrameContext;
struct ScenePassSetup;

/// A point light that gets a shadow cube this frame; entry i owns cube i of the point map.
struct PointShadowLight {
    Entity entity = kNullEntity;
    Math::Vector3 position;
    float range = 0.0f;
    float score = 0.0f; ///< intensity / max(1, squared distance to the camera)
};

/// A spot light that gets a shadow layer this frame; entry i owns layer i of the spot map.
struct SpotShadowLight {
    Entity entity = kNullEntity;
    Math::Vector3 position;
    Math::Vector3 direction;     ///< unit length
    float outerConeAngle = 0.0f; ///< degrees
    float range = 0.0f;
    float score = 0.0f;
};

/// The local lights that get shadow maps this frame, best score first.
struct ShadowLightSelection {
    std::vector<PointShadowLight> points;
    std::vector<SpotShadowLight> spots;
};

/// Picks up to four point and four spot lights of lights that cast shadows and are placed, by intensity over the
/// squared distance from cameraPosition (at least 1). A light whose map would be degenerate (range up to 0.1, a cone
/// outside 0..90 degrees, a position or direction that is not finite) gets none and stays lit. Nothing without a
/// camera.
ShadowLightSelection SelectShadowLights(std::span<const GatheredLight> lights, const Math::Vector3* cameraPosition);

/// The shadow data record of a selection: face and spot matrices, point positions and ranges, the counts.
void FillShadowData(const ShadowLightSelection& lights, Renderer::ShadowDataSSBO& out);

/// Reorders the lighting record's point and spot lights so that light i is the one whose map is slot i.
void OrderShadowedLights(const ShadowLightSelection& lights, Renderer::LightingUBO& lighting);

/// Shadow maps of the four best point and spot lights that cast, rendered before the main pass into the
/// frame's command buffer (one render pass per cube face or spot light) and sampled by the main pass. The
/// point map needs cube-array images; without them only spot lights get shadows.
class LocalShadowPass : public IScenePass {
public:
    static constexpr uint32_t kResolution = 1024;

    LocalShadowPass();
    ~LocalShadowPass() override;
    LocalShadowPass(const LocalShadowPass&) = delete;
    LocalShadowPass& operator=(const LocalShadowPass&) = delete;

    /// Builds both maps and their depth pipelines on the main set layout; a map that cannot be built is dropped
    /// (WARN) and its binding samples a lit stand-in. Nothing without the shadow vertex shader.
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Shadows; }
    /// The local lights' maps in a scene of meshes; other scenes clear the lights.
    PassCounts Record(const ScenePassFrame& frame) override;
    void Shutdown() override;
    /// The pipelines again on the (rebuilt) main set layout; the maps stay.
    void RebuildPipelines(const ScenePassSetup& setup) override;
    /// Drops the pipelines before the main set layout they are built on goes.
    void ReleasePipelines() override;
    /// Skinned casters bind the bones offsets the directional pass's bone source gives, and every caster is drawn
    /// with its depth shader (not owned; may be null: nothing is built). Its reload rebuilds every pipeline.
    void ShareBoneSets(const ShadowPass* directional) { m_BoneSource = directional; }

    /// Selects this frame's lights from view.camera and records their maps into view.commandBuffer, which has
    /// no render pass open.
    void Record(const RenderFrameContext& view);
    /// No light gets a map this frame (shadows off, or a scene without meshes).
    void ClearLights() { m_Lights = {}; }

    /// What the main set's point and spot bindings sample: the map, a lit stand-in, or empty (white texture).
    VkDescriptorImageInfo PointSampledImage() const;
    VkDescriptorImageInfo SpotSampledImage() const;

    /// This frame's lights that have maps: no point light without the point map, nor a spot light without the
    /// spot map.
    const ShadowLightSelection& GetLights() const { return m_Lights; }
    const Renderer::PointLightShadowMap* GetPointShadowMap() const { return m_PointMap.get(); }
    const Renderer::SpotLightShadowMap* GetSpotShadowMap() const { return m_SpotMap.get(); }
    const Renderer::VulkanPipeline* GetPointPipeline() const { return m_PointPipeline.get(); }
    const Renderer::VulkanPipeline* GetSpotPipeline() const { return m_SpotPipeline.get(); }
    /// Faces and spot layers recorded by the last Record.
    uint32_t GetLastRenderedViews() const { return m_LastViews; }

private:
    const Renderer::VulkanShader* DepthShader() const;
    void GatherCasters(const RenderFrameContext& view);
    void RecordView(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet, const Renderer::VulkanPipeline& pipeline,
                    const Math::Matrix4& light) const;

    std::unique_ptr<Renderer::PointLightShadowMap> m_PointMap;
    std::unique_ptr<Renderer::SpotLightShadowMap> m_SpotMap;
    std::unique_ptr<Renderer::PointLightShadowMap> m_PointStandIn; ///< a tiny lit cube array once the map is gone
    std::unique_ptr<Renderer::SpotLightShadowMap> m_SpotStandIn;
    std::unique_ptr<Renderer::VulkanPipeline> m_PointPipeline;
    std::unique_ptr<Renderer::VulkanPipeline> m_SpotPipeline;
    const ShadowPass* m_BoneSource = nullptr;
    const Renderer::MergedGeometryBuffer* m_Merged = nullptr; ///< the frame's, while recording
    ShadowLightSelection m_Lights;
    std::vector<ShadowPass::CasterDraw> m_Draws;
    uint32_t m_LastViews = 0;
};

} // namespace Orvek::ECS
