#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>

#include "Math/Matrix4.h"
#include "Renderer/Vulkan/FramesInFlight.h"
#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// One point or spot light as the cluster shaders read it: 48 bytes, little-endian floats.
struct ClusterLight {
    float position[3] = {0.0f, 0.0f, 0.0f}; ///< world space
    float range = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
    float intensity = 0.0f;
    float direction[3] = {0.0f, 0.0f, 0.0f}; ///< spot lights only, unit length (0 for others)
    float outerConeAngle = 0.0f;             ///< spot lights only, degrees as the component stores it
};
static_assert(sizeof(ClusterLight) == 48, "the shaders read 48-byte records");

/// Whether the projection is a perspective or an orthographic one.
enum class ClusterProjection : uint32_t { Perspective = 0, Orthographic = 1 };

/// The 96-byte uniform block of both cluster passes.
struct ClusterParams {
    Math::Matrix4 view;       ///< world to view, column-major (0)
    float nearPlane = 0.0f;   ///< 64
    float farPlane = 0.0f;    ///< 68
    float scaleX = 0.0f;      ///< projection row 0, column 0 (72)
    float scaleY = 0.0f;      ///< projection row 1, column 1 (76)
    ClusterProjection kind{}; ///< 80
    float offsetX = 0.0f;     ///< the projection's x term beside the scale: column 2 (perspective) or 3 (84)
    float offsetY = 0.0f;     ///< the same for y (88)
    uint32_t lightCount = 0;  ///< 92
};
static_assert(sizeof(ClusterParams) == 96, "the shaders read a 96-byte block");

/// The cluster grid: 16 x 9 screen tiles by 24 exponential depth slices.
constexpr uint32_t kClusterTilesX = 16;
constexpr uint32_t kClusterTilesY = 9;
constexpr uint32_t kClusterSlices = 24;
constexpr uint32_t kClusterCount = kClusterTilesX * kClusterTilesY * kClusterSlices;
constexpr uint32_t kMaxClusterLights = 1024;
constexpr uint32_t kMaxLightsPerCluster = 32;
constexpr uint32_t kClusterGroups = (kClusterCount + 63) / 64; ///< both passes run 64 clusters a group

/// The block for a camera; false (out untouched) for near <= 0, far <= near or a non-finite matrix.
bool MakeClusterParams(const Math::Matrix4& view, const Math::Matrix4& projection, float nearPlane, float farPlane,
                       uint32_t lightCount, ClusterParams& out);
/// True when a and b differ in a term the cluster bounds depend on (the projection's, not the view or count).
bool ClusterProjectionChanged(const ClusterParams& a, const ClusterParams& b);

/// Sorts the scene's point and spot lights into a fixed grid of clusters on the GPU: a bounds pass computes
/// each cluster's view-space box (again whenever the projection changes), an assignment pass lists the
/// lights that reach each cluster. Every buffer but the bounds exists once per frame in flight, so a frame's
/// upload never overwrites what the previous frame still reads. Without its shader files it uploads lights
/// and records nothing.
class ClusteredLightingSystem {
public:
    explicit ClusteredLightingSystem(VulkanContext* context);
    ~ClusteredLightingSystem();
    ClusteredLightingSystem(const ClusteredLightingSystem&) = delete;
    ClusteredLightingSystem& operator=(const ClusteredLightingSystem&) = delete;

    /// Buffers, sets and pipelines; the size is only logged. A second call changes nothing.
    bool Initialize(uint32_t screenWidth, uint32_t screenHeight);
    /// Uploads the first 1024 of count records and the camera's block into frame's buffers and records the
    /// assignment into commandBuffer (outside any render pass). Nothing for an unusable camera; a count of 0
    /// clears the frame's grid once after a frame with lights.
    void AssignLights(VkCommandBuffer commandBuffer, uint32_t frame, const ClusterLight* lights, uint32_t count,
                      const Math::Matrix4& view, const Math::Matrix4& projection, float nearPlane, float farPlane);
    void Shutdown();

    bool IsInitialized() const { return m_Initialized; }
    bool HasBoundsPipeline() const { return static_cast<bool>(m_BoundsPipeline); }
    bool HasAssignPipeline() const { return static_cast<bool>(m_AssignPipeline); }
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    /// Dispatches recorded since construction.
    uint32_t GetDispatchCount() const { return m_Dispatches; }

    /// Frame f's buffers (null before Initialize): light grid (offset, count per cluster), index list,
    /// lights, counter and parameters; the bounds buffer is shared.
    VulkanBuffer* GetLightGridBuffer(uint32_t frame) const;
    VulkanBuffer* GetLightIndexBuffer(uint32_t frame) const;
    VulkanBuffer* GetLightsBuffer(uint32_t frame) const;
    VulkanBuffer* GetParamsBuffer(uint32_t frame) const;
    VulkanBuffer* GetBoundsBuffer() const { return m_Bounds.get(); }
    /// Frame f's set of light grid (0), index list (1) and lights (2) for the fragment stage.
    VkDescriptorSet GetShadingSet(uint32_t frame) const
    {
        return frame < kFramesInFlight ? m_ShadingSets[frame] : nullptr;
    }
    VkDescriptorSetLayout GetShadingSetLayout() const { return m_ShadingLayout.Get(); }

    static constexpr uint64_t kBoundsBytes = uint64_t{kClusterCount} * 32;
    static constexpr uint64_t kGridBytes = uint64_t{kClusterCount} * 8;
    static constexpr uint64_t kIndexBytes = uint64_t{kClusterCount} * kMaxLightsPerCluster * 4;
    static constexpr uint64_t kLightsBytes = uint64_t{kMaxClusterLights} * sizeof(ClusterLight);

private:
    struct FrameBuffers {
        std::unique_ptr<VulkanBuffer> grid;
        std::unique_ptr<VulkanBuffer> indices;
        std::unique_ptr<VulkanBuffer> lights;
        std::unique_ptr<VulkanBuffer> counter;
        std::unique_ptr<VulkanBuffer> params;
        bool gridHoldsLights = false; ///< the last assignment listed lights in this frame's grid
    };

    bool CreateBuffers();
    bool CreateDescriptorSets();
    bool CreateComputePipelines();
    /// Fills the frame's counter and grid with 0 and makes the fill visible to the compute passes.
    void ClearGrid(VkCommandBuffer commandBuffer, const FrameBuffers& buffers) const;

    VulkanContext* m_Context;
    uint32_t m_ScreenWidth = 0;
    uint32_t m_ScreenHeight = 0;
    VulkanOwned<VkPipeline> m_BoundsPipeline;
    VulkanOwned<VkPipeline> m_AssignPipeline;
    VulkanOwned<VkPipelineLayout> m_BoundsPipelineLayout;
    VulkanOwned<VkPipelineLayout> m_AssignPipelineLayout;
    VulkanOwned<VkDescriptorSetLayout> m_BoundsLayout;
    VulkanOwned<VkDescriptorSetLayout> m_AssignLayout;
    VulkanOwned<VkDescriptorSetLayout> m_ShadingLayout;
    VulkanOwned<VkDescriptorPool> m_Pool;
    std::array<VkDescriptorSet, kFramesInFlight> m_BoundsSets{};
    std::array<VkDescriptorSet, kFramesInFlight> m_AssignSets{};
    std::array<VkDescriptorSet, kFramesInFlight> m_ShadingSets{};
    std::unique_ptr<VulkanBuffer> m_Bounds;
    std::array<FrameBuffers, kFramesInFlight> m_Frames;
    ClusterParams m_BoundsParams{}; ///< the projection the bounds were last computed for
    bool m_Initialized = false;
    bool m_BoundsDirty = true;
    uint32_t m_Dispatches = 0;
};

} // namespace Orvek::Renderer
