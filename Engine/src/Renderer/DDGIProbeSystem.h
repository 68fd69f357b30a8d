#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/ComputeImages.h"
#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/Vulkan/FramesInFlight.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;
class VulkanImage;
class VulkanSampler;

/// The probe grid and its voxel scene.
struct DDGIConfig {
    int32_t probeCountX = 8;
    int32_t probeCountY = 4;
    int32_t probeCountZ = 8;
    float probeSpacing = 4.0f;                      ///< world units between neighbouring probes
    Math::Vector3 gridOrigin{-16.0f, 0.0f, -16.0f}; ///< the first probe; also the voxel grid's low corner
    int32_t voxelResolution = 64;                   ///< voxels per side
    float voxelExtent = 50.0f;                      ///< world units per side of the voxel grid
    int32_t raysPerProbe = 64;                      ///< threads per probe in the update
    float maxRayDistance = 30.0f;                   ///< stored only: rays end where they leave the voxel grid
    uint32_t amortization = 8;                      ///< stored and logged only: every probe is updated each frame
    float hysteresis = 0.97f;                       ///< weight of a texel's previous value in each update
    uint32_t octahedralSize = 8;                    ///< texels per side of a probe's tile
    bool enabled = true;
};

struct DDGIAtlasSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t probesPerRow = 0;
};

/// The probes' count, their atlas layout (ceil(sqrt(N)) tiles a row) and the dispatch sizes.
uint32_t DDGIProbeCount(const DDGIConfig& config);
DDGIAtlasSize DDGIAtlasSizeOf(const DDGIConfig& config);
/// One thread per ray, 64 a group.
uint32_t DDGIProbeUpdateGroups(const DDGIConfig& config);
/// 8 x 8 pixels a group.
constexpr uint32_t DDGISampleGroups(uint32_t pixels) { return (pixels + 7) / 8; }
/// Work groups of a voxelisation: 64 triangles each, room for 100000.
constexpr uint32_t kDDGIMaxTriangles = 100000;
constexpr uint32_t kDDGIVoxelizeGroups = (kDDGIMaxTriangles + 63) / 64;
/// Frames between two voxelisations of the scene.
constexpr uint32_t kDDGIRevoxelizeInterval = 30;

/// What one frame's probe lighting is computed from. Directions are the way the light travels.
struct DDGIFrame {
    uint64_t frameSerial = 0; ///< the renderer's frame count: decides the re-voxelisation
    uint32_t frame = 0;       ///< frame in flight
    /// World-space triangles, three xyzw positions each, for a voxelisation (see IsVoxelizeDue); the first
    /// kDDGIMaxTriangles are used.
    const std::vector<float>* triangles = nullptr;
    Math::Vector3 sunDirection{0.5f, 0.8f, 0.3f};
    Math::Vector3 sunColor{1.0f, 0.95f, 0.9f};
    float sunIntensity = 1.0f;
    Math::Matrix4 inverseViewProjection;
    uint32_t width = 0; ///< screen size; 0 x 0 makes no screen image and skips the sample pass
    uint32_t height = 0;
    /// The depth (r, 0 near .. 1 far, 1 is sky) and world-normal (rgb) images the sample pass reads, in the
    /// shader-read-only layout; without both it is skipped.
    VkImageView depthView = VK_NULL_HANDLE;
    VkImageView normalView = VK_NULL_HANDLE;
};

/// Software global illumination from a grid of irradiance probes: the scene's triangles are voxelised into a
/// 3D occupancy grid, each probe traces its texels' directions through it into an octahedral irradiance and
/// a depth atlas (blended over time by the hysteresis), and a screen pass blends the eight probes around each
/// pixel into a screen irradiance image. Every image is kept in the layout its next use names.
class DDGIProbeSystem {
public:
    explicit DDGIProbeSystem(VulkanContext* context);
    ~DDGIProbeSystem();
    DDGIProbeSystem(const DDGIProbeSystem&) = delete;
    DDGIProbeSystem& operator=(const DDGIProbeSystem&) = delete;

    /// Voxel grid, atlases, samplers and buffers; a disabled configuration logs and makes nothing. A second
    /// call changes nothing.
    bool Initialize(const DDGIConfig& config);
    /// Whether a Voxelize with this serial voxelises (the first call, then every 30th frame): the caller
    /// gathers the triangles only then.
    bool IsVoxelizeDue(uint64_t frameSerial) const;
    /// Records the frame's voxelisation (when due), probe update and sample pass (outside any render pass).
    void Voxelize(VkCommandBuffer commandBuffer, const DDGIFrame& frame);
    void Shutdown();

    const DDGIConfig& GetConfig() const { return m_Config; }
    bool IsEnabled() const { return m_Config.enabled; }
    bool IsInitialized() const { return m_Initialized; }
    bool HasPipelines() const { return m_PipelinesCreated; }
    /// Dispatches recorded since construction.
    uint32_t GetDispatchCount() const { return m_Dispatches; }
    uint32_t GetLastFrameNumber() const { return m_FrameNumber; }

    /// The images (null before Initialize, the screen image before the first sized Voxelize).
    VulkanImage* GetVoxelGrid() const { return m_Voxels.get(); }
    VulkanImage* GetIrradianceAtlas() const { return m_Irradiance.get(); }
    VulkanImage* GetDepthAtlas() const { return m_Depth.get(); }
    VulkanImage* GetScreenIrradiance() const { return m_Screen.get(); }
    /// The layouts the images were last left in, in the order above.
    VkImageLayout GetVoxelLayout() const { return m_VoxelState.layout; }
    VkImageLayout GetAtlasLayout() const { return m_IrradianceState.layout; }
    VkImageLayout GetScreenLayout() const { return m_ScreenState.layout; }
    /// Frame f's count of voxels marked by its last voxelisation (and triangles read), for inspection.
    VulkanBuffer* GetVoxelStats(uint32_t frame) const;

private:
    bool CreateVoxelGrid();
    bool CreateProbeAtlas(VkFormat format, std::unique_ptr<VulkanImage>& out, const char* name);
    bool CreateSampler();
    bool CreateBuffers();
    bool CreateScreenIrradiance(uint32_t width, uint32_t height);
    void CreateComputePipelines();
    /// Points the sample sets' output at the screen image (after it is made again).
    void WriteScreenBinding();
    void RecordVoxelization(VkCommandBuffer commandBuffer, const DDGIFrame& frame);
    void RecordProbeUpdate(VkCommandBuffer commandBuffer, const DDGIFrame& frame);
    void RecordSample(VkCommandBuffer commandBuffer, const DDGIFrame& frame);

    VulkanContext* m_Context;
    DDGIConfig m_Config;
    uint32_t m_FrameNumber = 0;
    std::unique_ptr<VulkanImage> m_Voxels;
    std::unique_ptr<VulkanImage> m_Irradiance;
    std::unique_ptr<VulkanImage> m_Depth;
    std::unique_ptr<VulkanImage> m_Screen;
    ComputeImageState m_VoxelState;
    ComputeImageState m_IrradianceState;
    ComputeImageState m_DepthState;
    ComputeImageState m_ScreenState;
    std::unique_ptr<VulkanSampler> m_VoxelSampler;
    std::unique_ptr<VulkanSampler> m_IrradianceSampler;
    uint32_t m_ScreenWidth = 0;
    uint32_t m_ScreenHeight = 0;
    ComputePipelineSetup m_VoxelizePass;
    ComputePipelineSetup m_ProbeUpdatePass;
    ComputePipelineSetup m_SamplePass;
    bool m_PipelinesCreated = false;
    /// Per frame in flight: triangles, voxel statistics and the three passes' parameter blocks.
    struct FrameBuffers {
        std::unique_ptr<VulkanBuffer> triangles;
        std::unique_ptr<VulkanBuffer> stats;
        std::unique_ptr<VulkanBuffer> voxelParams;
        std::unique_ptr<VulkanBuffer> probeParams;
        std::unique_ptr<VulkanBuffer> sampleParams;
        VkImageView depthView = VK_NULL_HANDLE; ///< the inputs the sample set names
        VkImageView normalView = VK_NULL_HANDLE;
    };
    std::array<FrameBuffers, kFramesInFlight> m_Frames;
    std::unique_ptr<VulkanBuffer> m_ZeroBuffer; ///< the voxelize pass's unused binding
    bool m_VoxelizeRequested = true;
    bool m_Initialized = false;
    uint32_t m_Dispatches = 0;
};

} // namespace Orvek::Renderer
