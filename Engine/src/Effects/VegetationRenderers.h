#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ECS/Entity.h"
#include "Effects/EffectRenderer.h"
#include "Effects/EffectSources.h"

namespace Orvek::ECS {
struct GrassVolumeComponent;
struct ShrubVolumeComponent;
struct TreeVolumeComponent;
struct TransformComponent;
} // namespace Orvek::ECS

namespace Orvek::Effects {

/// The 128-byte push block of a grass or shrub volume, in the member slots of the scene shaders' block.
struct GrassPush {
    float model[16] = {};                    ///< columns (hx,0,0,0), (0,1,0,0), (0,0,hz,0), (position, 1)
    float baseColor[3] = {0.0f, 0.0f, 0.0f}; ///< at the root
    float metallic = 0.0f;
    float tipColor[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.0f;
    float height = 0.0f;
    float heightVariance = 0.0f;
    float width = 0.0f;
    uint32_t density = 0; ///< plants, one per instance
    float windSwayStrength = 0.0f;
    float padding[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(GrassPush) == 128, "the scene shaders' push block");

/// The 128-byte push block of a tree volume.
struct TreePush {
    float model[16] = {};
    float trunkColor[3] = {0.0f, 0.0f, 0.0f};
    float trunkWidth = 0.0f;
    float canopyTipColor[3] = {0.0f, 0.0f, 0.0f};
    float canopyRadius = 0.0f;
    float trunkHeight = 0.0f;
    float canopyOffset = 0.0f;
    float canopyBaseR = 0.0f;
    uint32_t density = 0;
    float windSwayStrength = 0.0f;
    float canopyBaseG = 0.0f;
    float canopyBaseB = 0.0f;
    float seasonFactor = 1.0f;
};
static_assert(sizeof(TreePush) == 128, "the scene shaders' push block");

/// Plants of one volume; more would stall a software rasterizer for a single draw.
inline constexpr uint32_t kMaxPlantsPerVolume = 100000;

/// The push blocks of a volume at transform; false when the volume has no area (half extents not above 0 or
/// not finite) or no finite position, and draws nothing. The density is capped at kMaxPlantsPerVolume.
bool MakeGrassPush(const ECS::GrassVolumeComponent& volume, const ECS::TransformComponent& transform, GrassPush& out);
bool MakeShrubPush(const ECS::ShrubVolumeComponent& volume, const ECS::TransformComponent& transform, GrassPush& out);
bool MakeTreePush(const ECS::TreeVolumeComponent& volume, const ECS::TransformComponent& transform, TreePush& out);

/// A vertex of a plant mesh: position in plant units, uv whose y is the height fraction.
struct VegetationVertex {
    float position[3];
    float uv[2];
};
static_assert(sizeof(VegetationVertex) == 20);

/// The procedural plants: one instanced draw of a small fixed mesh per visible volume, each plant placed by
/// the vertex shader from its instance index, so no per-plant memory exists. Opaque: depth written, no
/// blending.
class VegetationRenderer : public EffectRenderer {
public:
    VegetationRenderer();
    ~VegetationRenderer() override;

    /// Records the plants of the frame's volumes into the view's pass; returns the draws recorded.
    uint32_t Render(const EffectView& view, const EffectSources& sources);
    uint32_t IndexCount() const { return static_cast<uint32_t>(MeshIndices().size()); }

protected:
    /// One volume's draw.
    struct Draw {
        ECS::Entity entity = 0;
        uint32_t requested = 0; ///< the volume's density before the cap
        alignas(4) uint8_t push[128] = {};
        uint32_t instances = 0;
    };
    virtual std::vector<VegetationVertex> MeshVertices() const = 0;
    virtual std::vector<uint32_t> MeshIndices() const = 0;
    /// Appends a draw for each visible volume of its kind with an area.
    virtual void CollectDraws(const EffectSources& sources, std::vector<Draw>& draws) const = 0;
    /// Inserted in the buffer messages: "blade " for grass.
    virtual const char* MeshName() const { return ""; }

    const VkPipelineVertexInputStateCreateInfo* VertexInput() const override;
    uint64_t InstanceBufferSize() const override { return 0; }
    bool UsesQuad() const override { return false; }
    bool CreateMesh() override;
    void ReleaseMesh() override;
    void AdjustPipeline(Renderer::PipelineConfig& config) const override;

private:
    std::unique_ptr<Renderer::VulkanBuffer> m_Vertices;
    std::unique_ptr<Renderer::VulkanBuffer> m_Indices;
    uint32_t m_IndexCount = 0;
    std::vector<Draw> m_Draws;
    std::unordered_set<ECS::Entity> m_WarnedDensity; ///< volumes whose density was capped, warned once each
    VkVertexInputBindingDescription m_Binding{};
    VkVertexInputAttributeDescription m_Attributes[2]{};
    VkPipelineVertexInputStateCreateInfo m_VertexInput{};
};

/// Grass blades of seven vertices over every visible grass volume.
class GrassRenderer final : public VegetationRenderer {
protected:
    const char* Name() const override { return "GrassRenderer"; }
    const char* MeshName() const override { return "blade "; }
    std::vector<ShaderPair> ShaderPairs() const override { return {{"grass.vert", "grass.frag", "grass ", "grass "}}; }
    std::vector<VegetationVertex> MeshVertices() const override;
    std::vector<uint32_t> MeshIndices() const override;
    void CollectDraws(const EffectSources& sources, std::vector<Draw>& draws) const override;
};

/// Shrubs of three crossed quads over every visible shrub volume.
class ShrubRenderer final : public VegetationRenderer {
protected:
    const char* Name() const override { return "ShrubRenderer"; }
    std::vector<ShaderPair> ShaderPairs() const override { return {{"shrub.vert", "shrub.frag", "shrub "}}; }
    std::vector<VegetationVertex> MeshVertices() const override;
    std::vector<uint32_t> MeshIndices() const override;
    void CollectDraws(const EffectSources& sources, std::vector<Draw>& draws) const override;
};

/// Trees of a tapering two-quad trunk and a three-quad canopy over every visible tree volume.
class TreeRenderer final : public VegetationRenderer {
protected:
    const char* Name() const override { return "TreeRenderer"; }
    std::vector<ShaderPair> ShaderPairs() const override { return {{"tree.vert", "tree.frag", "tree "}}; }
    std::vector<VegetationVertex> MeshVertices() const override;
    std::vector<uint32_t> MeshIndices() const override;
    void CollectDraws(const EffectSources& sources, std::vector<Draw>& draws) const override;
};

} // namespace Orvek::Effects
