/*
 * Fills a 3D froxel volume with fog by compute shader and leaves it ready for sampling. Initialize
 * creates two volumes, cleared as an empty history, and a sampler; the pipeline, uniform buffers
 * and descriptor sets wait for the first Update that gets past its early checks. Update uploads
 * the camera, sun and fog values, then writes the volume chosen by m_Current while the other one
 * is bound as the previous result. m_States follows the layout of both volumes between calls, so
 * layout changes should go through it.
 */
#include "Renderer/VolumetricFog.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Renderer/ClusteredLighting.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

namespace {

constexpr uint64_t kZeroBufferBytes = 256;

void StoreFogVector(float out[3], const Math::Vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

VolumetricFogSystem::VolumetricFogSystem(VulkanContext* context) : m_Context(context) {}

VolumetricFogSystem::~VolumetricFogSystem()
{
    // A disabled system holds nothing and need not reach its context, which may be gone by now.
    if (m_Initialized || m_Volumes[0] || m_Volumes[1] || m_Sampler) {
        // This is also reached after an Initialize that failed part-way: m_Initialized is still
        // false then, but a volume or the sampler may exist.
        Shutdown();
    }
    m_Initialized = false;
}

bool VolumetricFogSystem::Initialize(const VolumetricFogConfig& config)
{
    if (m_Initialized) {
        return true;
    }
    m_Config = config;
    if (!m_Config.enabled) {
        ORVEK_LOG_INFO(RENDER, "VolumetricFog: disabled by config");
        // Disabled counts as success, yet m_Initialized stays false and nothing is allocated, so
        // Update returns at once.
        return true;
    }
    // A zero froxel count is refused here because an image extent of 0 is invalid in Vulkan.
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE || m_Config.froxelCountX == 0 ||
        m_Config.froxelCountY == 0 || m_Config.froxelCountZ == 0) {
        ORVEK_LOG_ERROR(RENDER, "VolumetricFog: failed to create froxel volume %u", 0u);
        return false;
    }
    if (!CreateFroxelVolumes()) {
        return false;
    }
    if (!CreateSampler()) {
        ORVEK_LOG_ERROR(RENDER, "VolumetricFog: failed to create sampler");
        return false;
    }
    m_Initialized = true;
    // Each froxel takes 8 bytes, four 16-bit floats. As an example, 160x90x64 froxels make 921600,
    // or about 7.0 MB for each of the two volumes.
    const float megabytes = static_cast<float>(m_Config.froxelCountX) * static_cast<float>(m_Config.froxelCountY) *
                            static_cast<float>(m_Config.froxelCountZ) * 8.0f / 1048576.0f;
    ORVEK_LOG_INFO(RENDER,
                   "VolumetricFog initialized: %ux%ux%u froxels (2x %.1f MB), density=%.3f, anisotropy=%.2f, "
                   "temporal=%.2f",
                   m_Config.froxelCountX, m_Config.froxelCountY, m_Config.froxelCountZ, static_cast<double>(megabytes),
                   static_cast<double>(m_Config.density), static_cast<double>(m_Config.anisotropy),
                   static_cast<double>(m_Config.temporal));
    return true;
}

bool VolumetricFogSystem::CreateFroxelVolumes()
{
    ImageDesc desc;
    desc.shape = ImageShape::Volume;
    desc.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    desc.width = m_Config.froxelCountX;
    desc.height = m_Config.froxelCountY;
    desc.depth = m_Config.froxelCountZ;
    // The shader writes a volume as a storage image and samples it as history, so both usages are
    // needed; clearing an image needs the transfer destination usage.
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    for (uint32_t index = 0; index < 2; ++index) {
        m_Volumes[index] = std::make_unique<VulkanImage>(m_Context);
        if (!m_Volumes[index]->Create(desc)) {
            // The failed step only selects the message; the result is false in each case, and the
            // volumes made so far stay until Shutdown or a new Initialize replaces them.
            const ImageCreateStep step = m_Volumes[index]->GetFailedStep();
            if (step == ImageCreateStep::View) {
                ORVEK_LOG_ERROR(RENDER, "VolumetricFog: failed to create froxel view %u", index);
            } else if (step == ImageCreateStep::MemoryType || step == ImageCreateStep::Allocation ||
                       step == ImageCreateStep::Binding) {
                ORVEK_LOG_ERROR(RENDER, "VolumetricFog: failed to allocate froxel memory %u", index);
            } else {
                ORVEK_LOG_ERROR(RENDER, "VolumetricFog: failed to create froxel volume %u", index);
            }
            return false;
        }
        // The recorded layout has to start as undefined, which is the real layout of a new image;
        // the clear below then moves it on.
        m_States[index] = {m_Volumes[index]->GetImage(), VK_IMAGE_LAYOUT_UNDEFINED};
    }
    // Both start as an empty history, ready to be sampled.
    return ClearComputeImages(m_Context, {&m_States[0], &m_States[1]}, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                              "VolumetricFog");
}

bool VolumetricFogSystem::CreateSampler()
{
    m_Sampler = std::make_unique<VulkanSampler>(m_Context);
    return m_Sampler->Create(ClampedLinearSamplerDesc());
}

// Builds the pipeline and writes one descriptor set for each pairing of volume and frame in
// flight. A failure is not returned: Update notices it by the missing pipeline and skips the fog.
void VolumetricFogSystem::CreatePass()
{
    m_PipelineCreated = true; // a missing shader is looked for once
    const std::vector<ComputeBinding> bindings = {
        {0, ComputeBindingKind::StorageImage},         {1, ComputeBindingKind::CombinedImageSampler},
        {2, ComputeBindingKind::StorageBuffer},        {3, ComputeBindingKind::StorageBuffer},
        {4, ComputeBindingKind::StorageBuffer},        {5, ComputeBindingKind::CombinedImageSampler},
        {6, ComputeBindingKind::CombinedImageSampler}, {7, ComputeBindingKind::CombinedImageSampler},
        {8, ComputeBindingKind::UniformBuffer}};
    // The sets number two volumes times the frames in flight, so the one for a given frame and
    // volume can be filled once and then only bound.
    if (!m_Pass.Create(m_Context, bindings, "volumetric_fog.comp", 2 * kFramesInFlight) ||
        m_Pass.pipeline == VK_NULL_HANDLE) {
        return;
    }
    // This buffer stands in for the light buffers when there is no clustered lighting, as the
    // bindings still need a valid buffer.
    m_ZeroBuffer = std::make_unique<VulkanBuffer>(m_Context);
    if (!m_ZeroBuffer->Create(kZeroBufferBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true)) {
        // m_PipelineCreated stays true, so Update does not try again until Shutdown has cleared
        // it.
        m_Pass.Destroy(m_Context->device);
        return;
    }
    const std::vector<uint8_t> zeros(kZeroBufferBytes, 0);
    m_ZeroBuffer->UploadData(zeros.data(), zeros.size(), 0);
    const VkDevice device = m_Context->device;
    for (uint32_t parity = 0; parity < 2; ++parity) {
        // Parity names the volume being written: parity 0 writes volume 0 and samples volume 1,
        // parity 1 the reverse. The two must differ, since one image cannot be in the storage and
        // the sampled layout at once.
        const VkImageView written = m_Volumes[parity]->GetView();
        const VkImageView previous = m_Volumes[1 - parity]->GetView();
        for (uint32_t frame = 0; frame < kFramesInFlight; ++frame) {
            const uint32_t set = SetIndex(parity, frame);
            auto& params = m_Params[set];
            // Each set gets its own uniform buffer, so an upload for one frame in flight does not
            // overwrite values that another may still be reading.
            params = std::make_unique<VulkanBuffer>(m_Context);
            if (!params->Create(sizeof(FogParams), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true)) {
                m_Pass.Destroy(device);
                return;
            }
            m_Pass.WriteImageDescriptor(device, 0, written, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL, set);
            // The placeholders 5-7 name the history too: a valid image the shader does not read.
            for (uint32_t binding : {1u, 5u, 6u, 7u}) {
                m_Pass.WriteImageDescriptor(device, binding, previous, m_Sampler->GetSampler(),
                                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, set);
            }
            VulkanBuffer* sources[3] = {nullptr, nullptr, nullptr};
            if (m_Clustered != nullptr && m_Clustered->IsInitialized()) {
                sources[0] = m_Clustered->GetLightGridBuffer(frame);
                sources[1] = m_Clustered->GetLightIndexBuffer(frame);
                sources[2] = m_Clustered->GetLightsBuffer(frame);
            }
            for (uint32_t i = 0; i < 3; ++i) {
                // The choice is made for each buffer on its own, so a single missing light buffer
                // is replaced without dropping the other two.
                VulkanBuffer* source = sources[i] != nullptr ? sources[i] : m_ZeroBuffer.get();
                m_Pass.WriteBufferDescriptor(device, 2 + i, source->GetBuffer(), source->GetSize(),
                                             VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, set);
            }
            m_Pass.WriteBufferDescriptor(device, 8, params->GetBuffer(), sizeof(FogParams),
                                         VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, set);
        }
    }
}

void VolumetricFogSystem::Update(VkCommandBuffer commandBuffer, const VolumetricFogFrame& frame)
{
    // The frame number indexes the descriptor sets and uniform buffers, so one at or beyond
    // kFramesInFlight is refused.
    if (!m_Config.enabled || !m_Initialized || commandBuffer == VK_NULL_HANDLE || frame.frame >= kFramesInFlight) {
        return;
    }
    if (!m_PipelineCreated) {
        CreatePass();
    }
    if (m_Pass.pipeline == VK_NULL_HANDLE || m_Params[0] == nullptr) {
        return;
    }
    // The finite tests are needed beside the comparisons, because a NaN plane makes both
    // comparisons false and would pass them. Nothing has been recorded yet, so returning leaves
    // the volumes and their layouts untouched.
    if (!std::isfinite(frame.nearPlane) || !std::isfinite(frame.farPlane) || frame.nearPlane <= 0.0f ||
        frame.farPlane <= frame.nearPlane || !Math::IsFinite(frame.inverseViewProjection) ||
        !Math::IsFinite(frame.view)) {
        return; // an unusable camera keeps the last volume
    }

    // This must match the numbering in CreatePass: the first argument picks the written volume,
    // the second the uniform buffer.
    const uint32_t set = SetIndex(m_Current, frame.frame);
    FogParams params;
    params.inverseViewProjection = frame.inverseViewProjection;
    params.view = frame.view;
    StoreFogVector(params.cameraPosition, frame.cameraPosition);
    params.time = frame.time;
    params.nearPlane = frame.nearPlane;
    params.farPlane = frame.farPlane;
    params.density = std::max(m_Config.density, 0.0f);
    // Limits keep odd settings in range: an anisotropy of 1.5 becomes 0.99, and a temporal value
    // of 2 becomes 1.
    params.anisotropy = std::clamp(m_Config.anisotropy, -0.99f, 0.99f);
    params.temporal = std::clamp(m_Config.temporal, 0.0f, 1.0f);
    Math::Vector3 sun = frame.sunDirection;
    const float length = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    // A direction of (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero, NaN or overflowing
    // length cannot be divided by usefully, so the sun then points straight down.
    sun = length > 1.1920929e-7f && std::isfinite(length)
              ? Math::Vector3{sun.x / length, sun.y / length, sun.z / length}
              : Math::Vector3{0.0f, -1.0f, 0.0f};
    StoreFogVector(params.sunDirection, sun);
    StoreFogVector(params.sunColor, frame.sunColor);
    params.sunIntensity = frame.sunIntensity;
    params.froxelCount[0] = m_Config.froxelCountX;
    params.froxelCount[1] = m_Config.froxelCountY;
    params.froxelCount[2] = m_Config.froxelCountZ;
    params.clustered = m_Clustered != nullptr && m_Clustered->IsInitialized() ? 1u : 0u;
    m_Params[set]->UploadData(&params, sizeof(params), 0);

    ComputeImageState& written = m_States[m_Current];
    ComputeImageState& previous = m_States[1 - m_Current];
    // The history must be in the layout its descriptor names before the dispatch samples it.
    MoveComputeImage(commandBuffer, previous, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // The fragment stage is among the sources because earlier shading may still be sampling this
    // volume, and it must finish before the overwrite.
    MoveComputeImage(commandBuffer, written, VK_IMAGE_LAYOUT_GENERAL,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // Groups are counted for X and Y only, with a depth of one group; the number of slices reaches
    // the shader through froxelCount in the parameters.
    m_Pass.Dispatch(commandBuffer, FogGroups(m_Config.froxelCountX), FogGroups(m_Config.froxelCountY), 1, set);
    ++m_Dispatches;
    // The volume just written is the history of the next frame and what shading may sample.
    MoveComputeImage(commandBuffer, written, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

void VolumetricFogSystem::Shutdown()
{
    const VkDevice device = DeviceOf(m_Context);
    // The pass goes before the volumes, sampler and buffers that its descriptor sets refer to.
    m_Pass.Destroy(device);
    // Clearing this flag lets the first Update after a new Initialize build the pass again, with
    // sets that name the new volumes.
    m_PipelineCreated = false;
    for (uint32_t index = 0; index < 2; ++index) {
        m_Volumes[index].reset();
        m_States[index] = {};
    }
    m_Sampler.reset();
    for (auto& params : m_Params) {
        params.reset();
    }
    m_ZeroBuffer.reset();
    m_Initialized = false;
}

} // namespace Orvek::Renderer
