#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/ComputeImages.h"
#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/Vulkan/FramesInFlight.h"

namespace Orvek::Renderer {

class ClusteredLightingSystem;
class VulkanBuffer;
class VulkanContext;
class VulkanImage;
class VulkanSampler;

/// The froxel grid and the fog's look. Only the counts, density, anisotropy and temporal blend reach the GPU.
struct VolumetricFogConfig {
    uint32_t froxelCountX = 160;
    uint32_t froxelCountY = 90;
    uint32_t froxelCountZ = 64;
    float albedo[3] = {0.9f, 0.9f, 1.0f};  ///< stored only
    float density = 0.02f;                 ///< extinction per world unit
    float heightFalloff = 0.1f;            ///< stored only
    float heightOffset = 0.0f;             ///< stored only
    float anisotropy = 0.3f;               ///< Henyey-Greenstein g of the sun's scattering
    float temporal = 0.9f;                 ///< weight of the previous frame's volume
    float ambient[3] = {0.1f, 0.3f, 1.0f}; ///< stored only
    float ambientIntensity = 0.5f;         ///< stored only
    bool enabled = true;
};

/// What one fog update is computed from. Directions are the way the light travels.
struct VolumetricFogFrame {
    uint32_t frame = 0; ///< frame in flight: which of the clustered system's buffers to read
    float time = 0.0f;  ///< the fog clock, seconds
    Math::Matrix4 inverseViewProjection;
    Math::Matrix4 viewProjection;
    Math::Matrix4 view;
    Math::Vector3 cameraPosition;
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    uint32_t width = 0;
    uint32_t height = 0;
    Math::Vector3 sunDirection{0.5f, 0.8f, 0.3f};
    Math::Vector3 sunColor{1.0f, 0.95f, 0.9f};
    float sunIntensity = 1.0f;
};

/// The uniform block of "volumetric_fog.comp" (binding 8).
struct FogParams {
    Math::Matrix4 inverseViewProjection; ///< 0
    Math::Matrix4 view;                  ///< 64
    float cameraPosition[3] = {};        ///< 128
    float time = 0.0f;                   ///< 140
    float nearPlane = 0.0f;              ///< 144
    float farPlane = 0.0f;
    float density = 0.0f;
    float anisotropy = 0.0f;
    float sunDirection[3] = {}; ///< 160, unit length, the way the light travels
    float temporal = 0.0f;
    float sunColor[3] = {}; ///< 176
    float sunIntensity = 0.0f;
    uint32_t froxelCount[3] = {}; ///< 192
    uint32_t clustered = 0;       ///< 1 when bindings 2-4 hold the clustered system's buffers
};
static_assert(sizeof(FogParams) == 208, "the shader reads a 208-byte block");

/// Work groups of one fog dispatch: one 8 x 8 group per 8 x 8 froxel columns.
constexpr uint32_t FogGroups(uint32_t froxels) { return (froxels + 7) / 8; }

/// Fog in a view-aligned grid of froxels (in-scattered light in rgb, transmittance in a, accumulated from the
/// camera), from the sun and the clustered point and spot lights, blended over time with the previous frame's
/// volume. The two volumes swap roles every frame; each parity has its own sets, written once, so a frame
/// never changes a set that the frame before it still reads.
class VolumetricFogSystem {
public:
    explicit VolumetricFogSystem(VulkanContext* context);
    ~VolumetricFogSystem();
    VolumetricFogSystem(const VolumetricFogSystem&) = delete;
    VolumetricFogSystem& operator=(const VolumetricFogSystem&) = delete;

    /// The clustered lights the fog reads (not owned; may be null). Set before the first Update.
    void SetClusteredLighting(ClusteredLightingSystem* clustered) { m_Clustered = clustered; }
    /// Volumes and sampler; a disabled configuration logs and makes nothing. A second call changes nothing.
    bool Initialize(const VolumetricFogConfig& config);
    /// Records the fog of frame into the current volume (outside any render pass), sampling the other one.
    /// Nothing for an unusable camera.
    void Update(VkCommandBuffer commandBuffer, const VolumetricFogFrame& frame);
    /// The current volume becomes the previous one.
    void SwapVolumes() { m_Current = 1 - m_Current; }
    /// The extinction the next updates integrate; the volume blends over to it by the temporal weight.
    void SetDensity(float density) { m_Config.density = density; }
    void Shutdown();

    const VolumetricFogConfig& GetConfig() const { return m_Config; }
    bool IsEnabled() const { return m_Config.enabled; }
    bool IsInitialized() const { return m_Initialized; }
    bool HasPipeline() const { return m_Pass.pipeline != VK_NULL_HANDLE; }
    uint32_t GetCurrentVolume() const { return m_Current; }
    /// Volume 0 or 1 (null before Initialize), with the layout it was last left in.
    VulkanImage* GetVolume(uint32_t index) const { return index < 2 ? m_Volumes[index].get() : nullptr; }
    VkImageLayout GetVolumeLayout(uint32_t index) const
    {
        return index < 2 ? m_States[index].layout : VK_IMAGE_LAYOUT_UNDEFINED;
    }
    /// Dispatches recorded since construction.
    uint32_t GetDispatchCount() const { return m_Dispatches; }

private:
    bool CreateFroxelVolumes();
    bool CreateSampler();
    /// The pass and its sets, one per volume parity and frame in flight, each written once.
    void CreatePass();
    uint32_t SetIndex(uint32_t parity, uint32_t frame) const { return parity * kFramesInFlight + frame; }

    VulkanContext* m_Context;
    VolumetricFogConfig m_Config;
    ClusteredLightingSystem* m_Clustered = nullptr;
    uint32_t m_Current = 0;
    std::array<std::unique_ptr<VulkanImage>, 2> m_Volumes;
    std::array<ComputeImageState, 2> m_States;
    std::unique_ptr<VulkanSampler> m_Sampler;
    ComputePipelineSetup m_Pass;
    bool m_PipelineCreated = false;
    /// The uniform block of each set (parity x frame): rewritten only when that set's last use has finished.
    std::array<std::unique_ptr<VulkanBuffer>, 2 * kFramesInFlight> m_Params;
    std::unique_ptr<VulkanBuffer> m_ZeroBuffer; ///< the light bindings without a clustered system
    bool m_Initialized = false;
    uint32_t m_Dispatches = 0;
};

} // namespace Orvek::Renderer
