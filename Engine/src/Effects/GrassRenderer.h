#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ECS/Entity.h"
#include "Effects/EffectRenderer.h"

namespace Orvek::ECS {
class World;
struct GrassVolumeComponent;
struct TransformComponent;
} // namespace Orvek::ECS

namespace Orvek::Effects {

/// The 128-byte push block of a grass volume, in the member slots of the scene shaders' push block.
struct GrassPush {
    float model[16] = {};                    ///< columns (hx,0,0,0), (0,1,0,0), (0,0,hz,0), (position, 1)
    float baseColor[3] = {0.0f, 0.0f, 0.0f}; ///< at the root
    float metallic = 0.0f;
    float tipColor[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.0f;
    float bladeHeight = 0.0f;
    float bladeHeightVariance = 0.0f;
    float bladeWidth = 0.0f;
    uint32_t density = 0; ///< blades, one per instance
    float windSwayStrength = 0.0f;
    float padding[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(GrassPush) == 128, "the scene shaders' push block");

/// The push block of volume at transform; false when the volume has no area (half extents not above 0 or
/// not finite) or no finite position, and draws nothing. The density is capped at kMaxBlades.
bool MakeGrassPush(const ECS::GrassVolumeComponent& volume, const ECS::TransformComponent& transform, GrassPush& out);

/// Draws grass blades over every visible grass volume: one instanced draw of a seven-vertex blade per
/// volume, each blade placed by the vertex shader from its instance index, so no per-blade memory exists.
class GrassRenderer final : public EffectRenderer {
public:
    /// Blades of one volume; more would stall a software rasterizer for a single draw.
    static constexpr uint32_t kMaxBlades = 100000;
    static constexpr uint32_t kBladeIndexCount = 15;

    GrassRenderer();
    ~GrassRenderer() override;

    /// Records the grass of world into the view's pass; returns the draws recorded.
    uint32_t Render(const EffectView& view, ECS::World* world);

protected:
    const char* Name() const override { return "GrassRenderer"; }
    std::vector<ShaderPair> ShaderPairs() const override;
    const VkPipelineVertexInputStateCreateInfo* VertexInput() const override;
    uint64_t InstanceBufferSize() const override { return 0; }
    bool UsesQuad() const override { return false; }
    bool CreateMesh() override;
    void ReleaseMesh() override;
    void AdjustPipeline(Renderer::PipelineConfig& config) const override;

private:
    std::unique_ptr<Renderer::VulkanBuffer> m_Vertices;
    std::unique_ptr<Renderer::VulkanBuffer> m_Indices;
    std::unordered_set<ECS::Entity> m_WarnedDensity; ///< volumes whose density was capped, warned once each
    VkVertexInputBindingDescription m_Binding{};
    VkVertexInputAttributeDescription m_Attributes[2]{};
    VkPipelineVertexInputStateCreateInfo m_VertexInput{};
};

} // namespace Orvek::Effects
