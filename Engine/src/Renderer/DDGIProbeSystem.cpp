/*
 * Lights a scene from a grid of probes with three compute passes: triangles are turned into a
 * voxel volume, rays through that volume update an irradiance atlas and a depth atlas, and the two
 * atlases with the frame's depth and normals give a screen-sized irradiance image. Initialize
 * makes the images, samplers and buffers; the pipelines wait for the first Voxelize, which then
 * records the passes in that order on each call. Buffers and descriptor sets exist once per frame
 * in flight and are picked by DDGIFrame::frame. The ComputeImageState members carry each image's
 * current layout from one pass, and one frame, to the next.
 */
#include "Renderer/DDGIProbeSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

namespace {

// Each triangle takes 3 vertices of 4 floats, 48 bytes. RecordVoxelization divides by the same 12
// floats per triangle, so the two must change together.
constexpr uint64_t kTriangleBytes = uint64_t{kDDGIMaxTriangles} * 3 * 4 * sizeof(float);

/// "gpu_voxelize.comp" binding 4.
struct VoxelizeParams {
    // The field order follows the uniform block rules, where a three-component vector starts on a
    // 16-byte boundary: extent fills the 4 bytes after origin, and pad rounds the block up to 32
    // bytes.
    float origin[3];
    float extent;
    uint32_t resolution;
    uint32_t triangleCount;
    uint32_t pad[2];
};

/// "ddgi_probe_update.comp" binding 3.
struct ProbeUpdateParams {
    // Each three-component vector is followed by one 4-byte scalar, so the vectors land on offsets
    // 0, 16, 32, 64, 80 and 96 and the block is 112 bytes. A field added in between shifts what
    // the shader reads.
    float probeOrigin[3];
    float probeSpacing;
    int32_t probeCounts[3];
    int32_t raysPerProbe;
    float voxelOrigin[3];
    float voxelExtent;
    uint32_t voxelResolution;
    uint32_t octahedralSize;
    uint32_t probesPerRow;
    float hysteresis;
    float sunDirection[3]; ///< the way the light travels
    float sunIntensity;
    float sunColor[3];
    // Fills the slot after sunColor so that skyColor starts at offset 96, a multiple of 16, and
    // not at 92.
    float pad0;
    float skyColor[3];
    float pad1;
};

/// "ddgi_sample.comp" binding 5.
struct SampleParams {
    Math::Matrix4 inverseViewProjection;
    float probeOrigin[3];
    float probeSpacing;
    int32_t probeCounts[3];
    uint32_t octahedralSize;
    uint32_t probesPerRow;
    uint32_t width;
    uint32_t height;
    // Rounds the last row of four scalars up to 16 bytes.
    uint32_t pad;
};

/// Sky light a ray that leaves the grid gathers, beside the sun.
constexpr float kSkyColor[3] = {0.3f, 0.4f, 0.6f};

void StoreProbeVector(float out[3], const Math::Vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Makes a mapped buffer of zero bytes, so a shader that reads it before the first upload finds
// zeros. A failed creation gives null, which CreateBuffers turns into one error for the whole
// group.
std::unique_ptr<VulkanBuffer> HostBuffer(VulkanContext* context, uint64_t bytes, VkBufferUsageFlags usage)
{
    auto buffer = std::make_unique<VulkanBuffer>(context);
    if (!buffer->Create(bytes, usage, true)) {
        return nullptr;
    }
    std::memset(buffer->Map(), 0, bytes);
    return buffer;
}

} // namespace

// The signed counts are tested before the casts, since a negative one would become a huge unsigned
// number. A grid of 8 x 4 x 8 gives 256 probes; a zero or negative side gives 0, which the
// functions below treat as an empty grid.
uint32_t DDGIProbeCount(const DDGIConfig& config)
{
    if (config.probeCountX <= 0 || config.probeCountY <= 0 || config.probeCountZ <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(config.probeCountX) * static_cast<uint32_t>(config.probeCountY) *
           static_cast<uint32_t>(config.probeCountZ);
}

// Lays the probes out as square tiles in a nearly square atlas. For 10 probes of octahedral size 8
// the root 3.16 rounds up to 4 per row, (10 + 3) / 4 gives 3 rows, and the atlas is 32 x 24 with
// two tiles unused. An empty grid or a zero tile size returns the default size, which Initialize
// catches by its width.
DDGIAtlasSize DDGIAtlasSizeOf(const DDGIConfig& config)
{
    const uint32_t probes = DDGIProbeCount(config);
    if (probes == 0 || config.octahedralSize == 0) {
        return {};
    }
    DDGIAtlasSize size;
    size.probesPerRow = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<float>(probes))));
    const uint32_t rows = (probes + size.probesPerRow - 1) / size.probesPerRow;
    size.width = size.probesPerRow * config.octahedralSize;
    size.height = rows * config.octahedralSize;
    return size;
}

// One group per 64 rays, rounded up so a partial group is still dispatched: 10 probes with 10 rays
// are 100 rays, (100 + 63) / 64 = 2 groups. The product is taken in 64 bits, and a negative ray
// count becomes 0 before its cast.
uint32_t DDGIProbeUpdateGroups(const DDGIConfig& config)
{
    const uint64_t rays = uint64_t{DDGIProbeCount(config)} * static_cast<uint64_t>(std::max(config.raysPerProbe, 0));
    return static_cast<uint32_t>((rays + 63) / 64);
}

DDGIProbeSystem::DDGIProbeSystem(VulkanContext* context) : m_Context(context) {}

// The resources are tested beside the flag because an Initialize that failed midway leaves objects
// behind while m_Initialized is still false.
DDGIProbeSystem::~DDGIProbeSystem()
{
    // A disabled system holds nothing and need not reach its context, which may be gone by now.
    if (m_Initialized || m_Voxels || m_Irradiance || m_Depth || m_VoxelSampler || m_Frames[0].triangles) {
        Shutdown();
    }
    m_Initialized = false;
}

// Gives null for a slot out of range and while no buffers exist, as in a disabled system. The
// contents belong to the last voxelisation recorded with that slot, which may be several frames
// old.
VulkanBuffer* DDGIProbeSystem::GetVoxelStats(uint32_t frame) const
{
    return frame < kFramesInFlight ? m_Frames[frame].stats.get() : nullptr;
}

// Builds everything except the pipelines and the screen image, which depend on the first frame. A
// disabled config returns true but leaves m_Initialized false, so Voxelize does nothing. A second
// call after success returns true and ignores its config. On failure, what was already made stays
// until Shutdown or the destructor.
bool DDGIProbeSystem::Initialize(const DDGIConfig& config)
{
    if (m_Initialized) {
        return true;
    }
    m_Config = config;
    if (!m_Config.enabled) {
        ORVEK_LOG_INFO(RENDER, "DDGI: disabled by config");
        return true;
    }
    // Writing the test as !(extent > 0) also rejects NaN, for which every ordered comparison is
    // false; isfinite then rejects infinity.
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE || m_Config.voxelResolution <= 0 ||
        !(m_Config.voxelExtent > 0.0f) || !std::isfinite(m_Config.voxelExtent)) {
        ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create voxel 3D image");
        return false;
    }
    if (!CreateVoxelGrid()) {
        return false;
    }
    const DDGIAtlasSize atlas = DDGIAtlasSizeOf(m_Config);
    // The width is 0 for an empty probe grid or a zero octahedral size, neither of which can make
    // an image. Ray counts below 1 stop here too, so the unsigned casts further on start from a
    // positive number.
    if (atlas.width == 0 || m_Config.raysPerProbe <= 0) {
        ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create %s atlas", "irradiance");
        return false;
    }
    if (!CreateProbeAtlas(VK_FORMAT_R16G16B16A16_SFLOAT, m_Irradiance, "irradiance") ||
        !CreateProbeAtlas(VK_FORMAT_R16G16_SFLOAT, m_Depth, "depth")) {
        return false;
    }
    // A new image has undefined layout and contents. The states must say so, because the clear
    // below takes the old layout from them.
    m_IrradianceState = {m_Irradiance->GetImage(), VK_IMAGE_LAYOUT_UNDEFINED};
    m_DepthState = {m_Depth->GetImage(), VK_IMAGE_LAYOUT_UNDEFINED};
    // Empty voxels and black, zero-distance probes until the first update; the next use samples all three.
    if (!ClearComputeImages(m_Context, {&m_VoxelState, &m_IrradianceState, &m_DepthState},
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, "DDGI")) {
        return false;
    }
    if (!CreateSampler() || !CreateBuffers()) {
        return false;
    }
    // Set last, since Voxelize takes this flag as proof that the images, samplers and buffers all
    // exist.
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER,
                   "DDGI initialized: %dx%dx%d probes (spacing %.1f), voxel grid %d^3 (extent %.1f), %u rays/probe, "
                   "amort 1/%u",
                   m_Config.probeCountX, m_Config.probeCountY, m_Config.probeCountZ,
                   static_cast<double>(m_Config.probeSpacing), m_Config.voxelResolution,
                   static_cast<double>(m_Config.voxelExtent), static_cast<uint32_t>(m_Config.raysPerProbe),
                   m_Config.amortization);
    return true;
}

// Makes a cube of 16-bit floats, voxelResolution on each side. The transfer-destination usage is
// what allows the clears, both at start-up and before each voxelisation. The failed step chooses
// the message, so the log tells a refused image from a lack of memory or a failed view.
bool DDGIProbeSystem::CreateVoxelGrid()
{
    ImageDesc desc;
    desc.shape = ImageShape::Volume;
    desc.format = VK_FORMAT_R16_SFLOAT;
    desc.width = desc.height = desc.depth = static_cast<uint32_t>(m_Config.voxelResolution);
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    m_Voxels = std::make_unique<VulkanImage>(m_Context);
    if (!m_Voxels->Create(desc)) {
        const ImageCreateStep step = m_Voxels->GetFailedStep();
        if (step == ImageCreateStep::View) {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create voxel image view");
        } else if (step == ImageCreateStep::MemoryType || step == ImageCreateStep::Allocation ||
                   step == ImageCreateStep::Binding) {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to allocate voxel memory");
        } else {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create voxel 3D image");
        }
        return false;
    }
    m_VoxelState = {m_Voxels->GetImage(), VK_IMAGE_LAYOUT_UNDEFINED};
    // The voxel count is multiplied as floats because a 32-bit product would wrap for large grids:
    // 2048 cubed is 2^33. At two bytes per voxel, a 128 cube is logged as 4.0 MB.
    const float voxels =
        static_cast<float>(desc.width) * static_cast<float>(desc.height) * static_cast<float>(desc.depth);
    ORVEK_LOG_INFO(RENDER, "DDGI: created %ux%ux%u voxel SDF (%.1f MB)", desc.width, desc.height, desc.depth,
                   static_cast<double>(voxels * 2.0f / 1048576.0f));
    return true;
}

// Both atlases come through here and take their size from DDGIAtlasSizeOf, so a probe's tile sits
// at the same place in each. The object is stored in out before Create runs; after a failure it
// stays there for Shutdown to drop.
bool DDGIProbeSystem::CreateProbeAtlas(VkFormat format, std::unique_ptr<VulkanImage>& out, const char* name)
{
    const DDGIAtlasSize atlas = DDGIAtlasSizeOf(m_Config);
    ImageDesc desc;
    desc.format = format;
    desc.width = atlas.width;
    desc.height = atlas.height;
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    out = std::make_unique<VulkanImage>(m_Context);
    if (!out->Create(desc)) {
        const ImageCreateStep step = out->GetFailedStep();
        if (step == ImageCreateStep::View) {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create %s atlas view", name);
        } else if (step == ImageCreateStep::MemoryType || step == ImageCreateStep::Allocation ||
                   step == ImageCreateStep::Binding) {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to allocate %s atlas memory", name);
        } else {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create %s atlas", name);
        }
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "DDGI: created %s atlas %ux%u (%u probes, %ux%u oct)", name, atlas.width, atlas.height,
                   DDGIProbeCount(m_Config), m_Config.octahedralSize, m_Config.octahedralSize);
    return true;
}

// The voxel sampler serves the probe update's reads of the volume. The irradiance sampler serves
// the whole sample pass: both atlases and the frame's depth and normal views.
bool DDGIProbeSystem::CreateSampler()
{
    m_VoxelSampler = std::make_unique<VulkanSampler>(m_Context);
    if (!m_VoxelSampler->Create(ClampedLinearSamplerDesc())) {
        ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create voxel sampler");
        return false;
    }
    m_IrradianceSampler = std::make_unique<VulkanSampler>(m_Context);
    if (!m_IrradianceSampler->Create(ClampedLinearSamplerDesc())) {
        ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create irradiance sampler");
        return false;
    }
    return true;
}

// Gives each frame in flight its own buffers, so an upload for one frame cannot overwrite data the
// GPU is still reading for another.
bool DDGIProbeSystem::CreateBuffers()
{
    constexpr VkBufferUsageFlags kStorage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    constexpr VkBufferUsageFlags kUniform = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    for (FrameBuffers& frame : m_Frames) {
        frame.triangles = HostBuffer(m_Context, kTriangleBytes, kStorage);
        // Transfer destination is needed because RecordVoxelization zeroes this buffer with
        // vkCmdFillBuffer on the GPU.
        frame.stats = HostBuffer(m_Context, 16, kStorage | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        frame.voxelParams = HostBuffer(m_Context, sizeof(VoxelizeParams), kUniform);
        frame.probeParams = HostBuffer(m_Context, sizeof(ProbeUpdateParams), kUniform);
        frame.sampleParams = HostBuffer(m_Context, sizeof(SampleParams), kUniform);
        if (!frame.triangles || !frame.stats || !frame.voxelParams || !frame.probeParams || !frame.sampleParams) {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create buffers");
            return false;
        }
    }
    // One buffer is shared by the sets of all frames, as no upload here changes it after
    // HostBuffer has zeroed it.
    m_ZeroBuffer = HostBuffer(m_Context, 256, kStorage);
    if (!m_ZeroBuffer) {
        ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create buffers");
        return false;
    }
    return true;
}

// Works on a local image and hands it to m_Screen only after the clear succeeds, so a non-null
// m_Screen is a finished image in the general layout. After a failure Voxelize keeps its old
// stored size, and the next call tries again.
bool DDGIProbeSystem::CreateScreenIrradiance(uint32_t width, uint32_t height)
{
    ImageDesc desc;
    desc.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    desc.width = width;
    desc.height = height;
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto image = std::make_unique<VulkanImage>(m_Context);
    if (!image->Create(desc)) {
        if (image->GetFailedStep() == ImageCreateStep::Image ||
            image->GetFailedStep() == ImageCreateStep::Description) {
            ORVEK_LOG_ERROR(RENDER, "DDGI: failed to create screen irradiance image");
        }
        return false;
    }
    ComputeImageState state{image->GetImage(), VK_IMAGE_LAYOUT_UNDEFINED};
    // The sample pass writes it; nothing samples it yet, so it stays general.
    if (!ClearComputeImages(m_Context, {&state}, VK_IMAGE_LAYOUT_GENERAL, "DDGI")) {
        return false;
    }
    m_Screen = std::move(image);
    m_ScreenState = state;
    return true;
}

// True on request and whenever the serial is a multiple of the interval, serial 0 included.
bool DDGIProbeSystem::IsVoxelizeDue(uint64_t frameSerial) const
{
    return m_VoxelizeRequested || frameSerial % kDDGIRevoxelizeInterval == 0;
}

// Makes each pass with one descriptor set per frame in flight, set f pointing at the buffers of
// m_Frames[f]. Create also returns true when the shader file is missing, so the pipeline handle is
// tested as well before the sets are written. A pass without a pipeline is skipped by Voxelize
// while the others still run.
void DDGIProbeSystem::CreateComputePipelines()
{
    // Set before the work, so this is tried once and a missing shader is not searched for on disk
    // each frame. Shutdown clears it.
    m_PipelinesCreated = true;
    const VkDevice device = m_Context->device;
    using Kind = ComputeBindingKind;
    if (m_VoxelizePass.Create(m_Context,
                              {{0, Kind::StorageImage},
                               {1, Kind::StorageBuffer},
                               {2, Kind::StorageBuffer},
                               {3, Kind::StorageBuffer},
                               {4, Kind::UniformBuffer}},
                              "gpu_voxelize.comp", kFramesInFlight) &&
        m_VoxelizePass.pipeline != VK_NULL_HANDLE) {
        for (uint32_t f = 0; f < kFramesInFlight; ++f) {
            const FrameBuffers& frame = m_Frames[f];
            // The layout named in a descriptor must be the one the image has when the dispatch
            // runs. RecordVoxelization moves the volume to general for these storage writes, and
            // back to shader-read for the probe update's binding 2.
            m_VoxelizePass.WriteImageDescriptor(device, 0, m_Voxels->GetView(), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL,
                                                f);
            m_VoxelizePass.WriteBufferDescriptor(device, 1, frame.triangles->GetBuffer(), frame.triangles->GetSize(),
                                                 VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, f);
            m_VoxelizePass.WriteBufferDescriptor(device, 2, frame.stats->GetBuffer(), frame.stats->GetSize(),
                                                 VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, f);
            m_VoxelizePass.WriteBufferDescriptor(device, 3, m_ZeroBuffer->GetBuffer(), m_ZeroBuffer->GetSize(),
                                                 VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, f);
            m_VoxelizePass.WriteBufferDescriptor(device, 4, frame.voxelParams->GetBuffer(), sizeof(VoxelizeParams),
                                                 VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, f);
        }
    }
    if (m_ProbeUpdatePass.Create(m_Context,
                                 {{0, Kind::StorageImage},
                                  {1, Kind::StorageImage},
                                  {2, Kind::CombinedImageSampler},
                                  {3, Kind::UniformBuffer}},
                                 "ddgi_probe_update.comp", kFramesInFlight) &&
        m_ProbeUpdatePass.pipeline != VK_NULL_HANDLE) {
        for (uint32_t f = 0; f < kFramesInFlight; ++f) {
            m_ProbeUpdatePass.WriteImageDescriptor(device, 0, m_Irradiance->GetView(), VK_NULL_HANDLE,
                                                   VK_IMAGE_LAYOUT_GENERAL, f);
            m_ProbeUpdatePass.WriteImageDescriptor(device, 1, m_Depth->GetView(), VK_NULL_HANDLE,
                                                   VK_IMAGE_LAYOUT_GENERAL, f);
            // The volume is in this layout even in frames that skip voxelisation: the clear in
            // Initialize leaves it there, and so does RecordVoxelization.
            m_ProbeUpdatePass.WriteImageDescriptor(device, 2, m_Voxels->GetView(), m_VoxelSampler->GetSampler(),
                                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, f);
            m_ProbeUpdatePass.WriteBufferDescriptor(device, 3, m_Frames[f].probeParams->GetBuffer(),
                                                    sizeof(ProbeUpdateParams), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, f);
        }
    }
    if (m_SamplePass.Create(m_Context,
                            {{0, Kind::StorageImage},
                             {1, Kind::CombinedImageSampler},
                             {2, Kind::CombinedImageSampler},
                             {3, Kind::CombinedImageSampler},
                             {4, Kind::CombinedImageSampler},
                             {5, Kind::UniformBuffer}},
                            "ddgi_sample.comp", kFramesInFlight) &&
        m_SamplePass.pipeline != VK_NULL_HANDLE) {
        // Only the bindings that stay fixed are written here. Binding 0 follows the screen size
        // through WriteScreenBinding, and bindings 1 and 2 follow the frame's views in
        // RecordSample.
        for (uint32_t f = 0; f < kFramesInFlight; ++f) {
            m_SamplePass.WriteImageDescriptor(device, 3, m_Irradiance->GetView(), m_IrradianceSampler->GetSampler(),
                                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, f);
            m_SamplePass.WriteImageDescriptor(device, 4, m_Depth->GetView(), m_IrradianceSampler->GetSampler(),
                                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, f);
            m_SamplePass.WriteBufferDescriptor(device, 5, m_Frames[f].sampleParams->GetBuffer(), sizeof(SampleParams),
                                               VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, f);
        }
        WriteScreenBinding();
    }
}

// Called both after a resize and after pipeline creation, because either may come first. On the
// first frame the image exists before the pipeline, so the first call returns early and the one
// from CreateComputePipelines does the writing.
void DDGIProbeSystem::WriteScreenBinding()
{
    if (m_SamplePass.pipeline == VK_NULL_HANDLE || m_Screen == nullptr) {
        return;
    }
    for (uint32_t f = 0; f < kFramesInFlight; ++f) {
        m_SamplePass.WriteImageDescriptor(m_Context->device, 0, m_Screen->GetView(), VK_NULL_HANDLE,
                                          VK_IMAGE_LAYOUT_GENERAL, f);
    }
}

// The frame's entry point: handles a new screen size, builds the pipelines once, then records
// voxelisation, probe update and sampling. The order matters, as each pass reads what the one
// before it wrote. It records commands but submits nothing.
void DDGIProbeSystem::Voxelize(VkCommandBuffer commandBuffer, const DDGIFrame& frame)
{
    if (!m_Config.enabled || !m_Initialized || commandBuffer == VK_NULL_HANDLE || frame.frame >= kFramesInFlight) {
        return;
    }
    m_FrameNumber = static_cast<uint32_t>(frame.frameSerial);
    if (frame.width != m_ScreenWidth || frame.height != m_ScreenHeight) {
        if (m_Screen) {
            // The frames in flight may still write the old image through the sample sets.
            WaitContextIdle(m_Context);
            m_Screen.reset();
            m_ScreenState = {};
        }
        // A zero size is stored without making an image, so a minimised window does not retry each
        // frame. A failed creation leaves the stored size alone, which makes the next call try
        // again.
        if (frame.width == 0 || frame.height == 0 || CreateScreenIrradiance(frame.width, frame.height)) {
            m_ScreenWidth = frame.width;
            m_ScreenHeight = frame.height;
            WriteScreenBinding();
        }
    }
    // The passes exist before the first request is looked at, so the first call voxelises.
    if (!m_PipelinesCreated) {
        CreateComputePipelines();
    }
    if (IsVoxelizeDue(frame.frameSerial)) {
        if (m_VoxelizePass.pipeline != VK_NULL_HANDLE) {
            RecordVoxelization(commandBuffer, frame);
        }
        // The request is spent even without a pipeline, since creation is tried once and waiting
        // would not bring one.
        m_VoxelizeRequested = false;
    }
    if (m_ProbeUpdatePass.pipeline != VK_NULL_HANDLE) {
        RecordProbeUpdate(commandBuffer, frame);
    }
    // The sample pass needs both views for its descriptors, and a matrix with NaN or infinity
    // would spoil each reconstructed position. When it is skipped, the screen image keeps its
    // earlier contents.
    if (m_SamplePass.pipeline != VK_NULL_HANDLE && m_Screen != nullptr && frame.depthView != VK_NULL_HANDLE &&
        frame.normalView != VK_NULL_HANDLE && Math::IsFinite(frame.inverseViewProjection)) {
        RecordSample(commandBuffer, frame);
    }
}

// Uploads the triangles, empties the volume and the statistics, then dispatches the voxeliser and
// leaves the volume ready for sampling. With no triangles the dispatch still runs, on an empty
// grid.
void DDGIProbeSystem::RecordVoxelization(VkCommandBuffer commandBuffer, const DDGIFrame& frame)
{
    FrameBuffers& buffers = m_Frames[frame.frame];
    uint32_t triangles = 0;
    if (frame.triangles != nullptr) {
        // The list is counted in floats, 12 to a triangle, and a partial triangle at the end is
        // dropped: 30 floats give 2 triangles. The cap keeps the upload inside the buffer sized by
        // kTriangleBytes; triangles beyond it are left out.
        triangles = static_cast<uint32_t>(std::min<size_t>(frame.triangles->size() / 12, kDDGIMaxTriangles));
        if (triangles > 0) {
            buffers.triangles->UploadData(frame.triangles->data(), uint64_t{triangles} * 12 * sizeof(float), 0);
        }
    }
    VoxelizeParams params{};
    StoreProbeVector(params.origin, m_Config.gridOrigin);
    params.extent = m_Config.voxelExtent;
    params.resolution = static_cast<uint32_t>(m_Config.voxelResolution);
    params.triangleCount = triangles;
    buffers.voxelParams->UploadData(&params, sizeof(params), 0);

    // The grid starts empty: what left the scene must not stay marked.
    MoveComputeImage(commandBuffer, m_VoxelState, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                     VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkClearColorValue empty{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commandBuffer, m_VoxelState.image, VK_IMAGE_LAYOUT_GENERAL, &empty, 1, &range);
    vkCmdFillBuffer(commandBuffer, buffers.stats->GetBuffer(), 0, VK_WHOLE_SIZE, 0);
    // Makes both clears finish before the shader touches the volume or the statistics. Without it
    // a clear could still be running and wipe voxels the dispatch has already marked.
    VkMemoryBarrier cleared{};
    cleared.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    cleared.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    cleared.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                         &cleared, 0, nullptr, 0, nullptr);
    m_VoxelizePass.Dispatch(commandBuffer, kDDGIVoxelizeGroups, 1, 1, frame.frame);
    ++m_Dispatches;
    ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // The probe update samples the volume in this layout, so the move must follow the dispatch and
    // come before RecordProbeUpdate.
    MoveComputeImage(commandBuffer, m_VoxelState, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    ORVEK_LOG_INFO(RENDER, "DDGI: voxelized scene (%u workgroups dispatched)", kDDGIVoxelizeGroups);
}

// Uploads the grid, ray and sun parameters to this frame's buffer, then updates the two atlases in
// place. They go to the general layout for the storage writes and return to shader-read for the
// sample pass.
void DDGIProbeSystem::RecordProbeUpdate(VkCommandBuffer commandBuffer, const DDGIFrame& frame)
{
    ProbeUpdateParams params{};
    StoreProbeVector(params.probeOrigin, m_Config.gridOrigin);
    params.probeSpacing = m_Config.probeSpacing;
    params.probeCounts[0] = m_Config.probeCountX;
    params.probeCounts[1] = m_Config.probeCountY;
    params.probeCounts[2] = m_Config.probeCountZ;
    params.raysPerProbe = m_Config.raysPerProbe;
    // The probe grid and the voxel volume share one origin, so moving gridOrigin moves both
    // together.
    StoreProbeVector(params.voxelOrigin, m_Config.gridOrigin);
    params.voxelExtent = m_Config.voxelExtent;
    params.voxelResolution = static_cast<uint32_t>(m_Config.voxelResolution);
    params.octahedralSize = m_Config.octahedralSize;
    params.probesPerRow = DDGIAtlasSizeOf(m_Config).probesPerRow;
    params.hysteresis = std::clamp(m_Config.hysteresis, 0.0f, 1.0f);
    Math::Vector3 sun = frame.sunDirection;
    const float length = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    // The sun direction is brought to unit length: (0, -3, 4) has length 5 and becomes (0, -0.6,
    // 0.8). A near-zero, infinite or NaN length would divide into nonsense, so the light then
    // points straight down.
    sun = length > 1.1920929e-7f && std::isfinite(length)
              ? Math::Vector3{sun.x / length, sun.y / length, sun.z / length}
              : Math::Vector3{0.0f, -1.0f, 0.0f};
    StoreProbeVector(params.sunDirection, sun);
    params.sunIntensity = frame.sunIntensity;
    StoreProbeVector(params.sunColor, frame.sunColor);
    std::copy(std::begin(kSkyColor), std::end(kSkyColor), params.skyColor);
    m_Frames[frame.frame].probeParams->UploadData(&params, sizeof(params), 0);

    // The atlases may be read by compute and fragment shaders. The first moves wait for both
    // stages, so earlier reads end before the probes are rewritten; the last moves hold both back
    // until the new values are written.
    const VkPipelineStageFlags kReaders = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    MoveComputeImage(commandBuffer, m_IrradianceState, VK_IMAGE_LAYOUT_GENERAL, kReaders,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    MoveComputeImage(commandBuffer, m_DepthState, VK_IMAGE_LAYOUT_GENERAL, kReaders,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    m_ProbeUpdatePass.Dispatch(commandBuffer, DDGIProbeUpdateGroups(m_Config), 1, 1, frame.frame);
    ++m_Dispatches;
    ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    MoveComputeImage(commandBuffer, m_IrradianceState, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, kReaders);
    MoveComputeImage(commandBuffer, m_DepthState, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, kReaders);
}

// Writes the screen irradiance from the atlases and the frame's depth and normals. The views last
// written are remembered per frame slot, so a descriptor is rewritten only when its view handle
// differs.
void DDGIProbeSystem::RecordSample(VkCommandBuffer commandBuffer, const DDGIFrame& frame)
{
    FrameBuffers& buffers = m_Frames[frame.frame];
    const VkDevice device = m_Context->device;
    // This frame's set is not in use any more (its fence was waited): its inputs may change.
    if (buffers.depthView != frame.depthView) {
        m_SamplePass.WriteImageDescriptor(device, 1, frame.depthView, m_IrradianceSampler->GetSampler(),
                                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, frame.frame);
        buffers.depthView = frame.depthView;
    }
    if (buffers.normalView != frame.normalView) {
        m_SamplePass.WriteImageDescriptor(device, 2, frame.normalView, m_IrradianceSampler->GetSampler(),
                                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, frame.frame);
        buffers.normalView = frame.normalView;
    }
    SampleParams params{};
    params.inverseViewProjection = frame.inverseViewProjection;
    StoreProbeVector(params.probeOrigin, m_Config.gridOrigin);
    params.probeSpacing = m_Config.probeSpacing;
    params.probeCounts[0] = m_Config.probeCountX;
    params.probeCounts[1] = m_Config.probeCountY;
    params.probeCounts[2] = m_Config.probeCountZ;
    params.octahedralSize = m_Config.octahedralSize;
    params.probesPerRow = DDGIAtlasSizeOf(m_Config).probesPerRow;
    // While m_Screen exists these are its exact dimensions, because Voxelize stores them only
    // after the image is made.
    params.width = m_ScreenWidth;
    params.height = m_ScreenHeight;
    buffers.sampleParams->UploadData(&params, sizeof(params), 0);

    // The screen image stays in the general layout between frames, so unlike the atlases it has no
    // move back after the dispatch.
    MoveComputeImage(commandBuffer, m_ScreenState, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    m_SamplePass.Dispatch(commandBuffer, DDGISampleGroups(m_ScreenWidth), DDGISampleGroups(m_ScreenHeight), 1,
                          frame.frame);
    ++m_Dispatches;
    // Makes the result visible to fragment shaders; a compute reader later in the same command
    // buffer would need its own barrier.
    ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

// Releases everything and returns to the state before Initialize can build again, also after a
// partial set-up. It issues no wait of its own, so the GPU must have finished with these objects
// first.
void DDGIProbeSystem::Shutdown()
{
    const VkDevice device = DeviceOf(m_Context);
    m_VoxelizePass.Destroy(device);
    m_ProbeUpdatePass.Destroy(device);
    m_SamplePass.Destroy(device);
    m_PipelinesCreated = false;
    m_Voxels.reset();
    m_Irradiance.reset();
    m_Depth.reset();
    m_Screen.reset();
    m_VoxelState = m_IrradianceState = m_DepthState = m_ScreenState = {};
    m_VoxelSampler.reset();
    m_IrradianceSampler.reset();
    for (FrameBuffers& frame : m_Frames) {
        // Also forgets the remembered depth and normal views. If they stayed, RecordSample could
        // take the new sets made after another Initialize for already written ones.
        frame = FrameBuffers{};
    }
    m_ZeroBuffer.reset();
    // With the size back at zero, the next Voxelize with a real size makes a new screen image.
    m_ScreenWidth = m_ScreenHeight = 0;
    m_Initialized = false;
}

} // namespace Orvek::Renderer
