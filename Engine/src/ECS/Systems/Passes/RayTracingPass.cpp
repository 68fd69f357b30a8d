#include "ECS/Systems/Passes/RayTracingPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/LightReuseApply.h"
#include "ECS/Systems/Passes/RayTracedEffects.h"
#include "ECS/Systems/Passes/RayTracingResolve.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Renderer/AsyncComputeScheduler.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/GPUProbeList.h"
#include "Renderer/RayTracing/AccelerationStructureManager.h"
#include "Renderer/RayTracing/AdaptiveRayBudget.h"
#include "Renderer/RayTracing/LightBVH.h"
#include "Renderer/RayTracing/PathTracer.h"
#include "Renderer/RayTracing/RTAmbientOcclusion.h"
#include "Renderer/RayTracing/RTCaustics.h"
#include "Renderer/RayTracing/RTGlobalIllumination.h"
#include "Renderer/RayTracing/RTReflections.h"
#include "Renderer/RayTracing/RTShadows.h"
#include "Renderer/RayTracing/RTTranslucency.h"
#include "Renderer/RayTracing/RadianceCache.h"
#include "Renderer/RayTracing/ReSTIR.h"
#include "Renderer/RayTracing/SurfelRadianceCache.h"
#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

namespace Orvek::ECS {

using Renderer::LightData;
using Renderer::MaterialSSBO;
using Renderer::RecordImageBarrier;
using Renderer::RTLight;
using Renderer::RTSimplifiedMaterial;

namespace {

constexpr uint32_t kVertexStride = 96;
constexpr uint32_t kRayTracingWork = 1; ///< the async scheduler's work type of ray tracing
constexpr uint32_t kRayTracingTimer = 2;
constexpr VkPipelineStageFlags kTraceStages =
    VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
constexpr VkShaderStageFlags kRG = VK_SHADER_STAGE_RAYGEN_BIT_KHR;
constexpr VkShaderStageFlags kCH = VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
constexpr VkShaderStageFlags kC = VK_SHADER_STAGE_COMPUTE_BIT;

/// The shared set's bindings: type and stages of 0 to 27. The reservoir passes read the lights (16) from compute.
struct BindingRow {
    VkDescriptorType type;
    VkShaderStageFlags stages;
};
constexpr VkDescriptorType kAS = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
constexpr VkDescriptorType kImage = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
constexpr VkDescriptorType kSampled = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
constexpr VkDescriptorType kStorage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
constexpr BindingRow kBindings[RayTracingPass::kBindingCount] = {{kAS, kRG | kCH},
                                                                 {kImage, kRG | kC},
                                                                 {kSampled, kRG | kC},
                                                                 {kSampled, kRG | kC},
                                                                 {kSampled, kRG | kC},
                                                                 {kImage, kRG | kC},
                                                                 {kImage, kRG | kC},
                                                                 {kImage, kRG | kC},
                                                                 {kImage, kRG | kC},
                                                                 {kStorage, kRG | kCH},
                                                                 {kStorage, kRG | kCH},
                                                                 {kStorage, kRG | kCH},
                                                                 {kStorage, kRG | kCH},
                                                                 {kUniform, kRG | kCH | kC},
                                                                 {kImage, kRG | kC},
                                                                 {kImage, kRG | kC},
                                                                 {kStorage, kRG | kCH | kC},
                                                                 {kStorage, kRG | kCH},
                                                                 {kStorage, kRG | kCH},
                                                                 {kStorage, kRG | kC},
                                                                 {kStorage, kC},
                                                                 {kStorage, kC},
                                                                 {kStorage, kRG | kC},
                                                                 {kImage, kC},
                                                                 {kStorage, kC},
                                                                 {kStorage, kC},
                                                                 {kImage, kC},
                                                                 {kStorage, kC}};

/// A traced pass made and initialised, or null (its WARN logged) when it cannot start.
template <typename Pass>
std::unique_ptr<Pass> StartPass(Renderer::VulkanContext* context, uint32_t width, uint32_t height,
                                VkDescriptorSetLayout layout, const char* failure)
{
    auto pass = std::make_unique<Pass>(context);
    if (!pass->Initialize(width, height, layout)) {
        ORVEK_LOG_WARN(RENDER, "%s", failure);
        return nullptr;
    }
    return pass;
}

/// Dispatches a pass when it exists; the pass itself checks that it is enabled.
template <typename Pass>
void DispatchIf(const std::unique_ptr<Pass>& pass, VkCommandBuffer commandBuffer, VkDescriptorSet set,
                const Renderer::RTFrameParams& params)
{
    if (pass) {
        pass->Dispatch(commandBuffer, set, params);
    }
}

/// A trace whose maximum lies below its minimum is invalid.
float TraceRayLength(float value, float fallback) { return std::max(Math::FiniteOr(value, fallback), 0.001f); }

Math::Vector3 NormalizedTraceDirection(const Math::Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1.1920929e-7f ? Math::Vector3{v.x / length, v.y / length, v.z / length} : Math::Vector3{};
}

void Store3(float (&out)[3], const Math::Vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

bool HasStencil(VkFormat format)
{
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT ||
           format == VK_FORMAT_D16_UNORM_S8_UINT;
}

std::unique_ptr<Renderer::VulkanBuffer> MakeMapped(Renderer::VulkanContext* context, uint64_t size,
                                                   VkBufferUsageFlags usage)
{
    auto buffer = std::make_unique<Renderer::VulkanBuffer>(context);
    if (!buffer->Create(size, usage, true)) {
        return nullptr;
    }
    if (void* mapped = buffer->Map()) {
        std::memset(mapped, 0, static_cast<size_t>(size));
    }
    return buffer;
}

/// One descriptor write of the shared set, with the info it points at kept beside it.
class SetWriter {
public:
    explicit SetWriter(VkDescriptorSet set) : m_Set(set) {}
    void Image(uint32_t binding, VkDescriptorType type, VkImageView view, VkSampler sampler, VkImageLayout layout)
    {
        m_Images[binding] = {sampler, view, layout};
        Add(binding, type).pImageInfo = &m_Images[binding];
    }
    void Buffer(uint32_t binding, VkDescriptorType type, const Renderer::VulkanBuffer& buffer)
    {
        m_Buffers[binding] = {buffer.GetBuffer(), 0, VK_WHOLE_SIZE};
        Add(binding, type).pBufferInfo = &m_Buffers[binding];
    }
    void Structure(uint32_t binding, VkAccelerationStructureKHR structure)
    {
        m_Structure = structure;
        m_StructureInfo.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
        m_StructureInfo.accelerationStructureCount = 1;
        m_StructureInfo.pAccelerationStructures = &m_Structure;
        Add(binding, kAS).pNext = &m_StructureInfo;
    }
    void Submit(VkDevice device) const { vkUpdateDescriptorSets(device, m_Count, m_Writes.data(), 0, nullptr); }
    uint32_t Count() const { return m_Count; }

private:
    VkWriteDescriptorSet& Add(uint32_t binding, VkDescriptorType type)
    {
        VkWriteDescriptorSet& write = m_Writes[m_Count++];
        write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = m_Set;
        write.dstBinding = binding;
        write.descriptorCount = 1;
        write.descriptorType = type;
        return write;
    }

    VkDescriptorSet m_Set;
    std::array<VkWriteDescriptorSet, RayTracingPass::kBindingCount> m_Writes{};
    std::array<VkDescriptorImageInfo, RayTracingPass::kBindingCount> m_Images{};
    std::array<VkDescriptorBufferInfo, RayTracingPass::kBindingCount> m_Buffers{};
    VkAccelerationStructureKHR m_Structure = VK_NULL_HANDLE;
    VkWriteDescriptorSetAccelerationStructureKHR m_StructureInfo{};
    uint32_t m_Count = 0;
};

} // namespace

RTGeometry GeometryOf(const EntityGPUBuffers& record, uint64_t mergedVertexAddress, uint64_t mergedIndexAddress)
{
    RTGeometry geometry;
    if (record.vertexBuffer && record.indexBuffer) {
        geometry.vertexAddress = record.vertexBuffer->GetDeviceAddress();
        geometry.indexAddress = record.indexBuffer->GetDeviceAddress();
        geometry.vertexCount = static_cast<uint32_t>(record.vertexBuffer->GetSize() / kVertexStride);
        geometry.indexCount = static_cast<uint32_t>(record.indexBuffer->GetSize() / 4);
    } else if (record.mergedRange.valid && mergedVertexAddress != 0 && mergedIndexAddress != 0) {
        geometry.vertexAddress = mergedVertexAddress + uint64_t{record.mergedRange.vertexOffset} * kVertexStride;
        geometry.indexAddress = mergedIndexAddress + uint64_t{record.mergedRange.firstIndex} * 4;
        geometry.vertexCount = record.mergedRange.vertexCount;
        geometry.indexCount = record.mergedRange.indexCount;
    }
    return geometry;
}

uint64_t MeshHashOf(const RTGeometry& geometry)
{
    return geometry.vertexAddress ^ ((geometry.indexAddress << 32) | (geometry.indexAddress >> 32));
}

uint32_t RTMaterialCapacityFor(uint32_t capacity, uint32_t minimum)
{
    if (capacity > 0 && capacity >= minimum) {
        return capacity;
    }
    return std::max(minimum, capacity == 0 ? RayTracingPass::kInitialMaterialEntries : 2 * capacity);
}

MaterialSSBO MakeRTMaterialRecord(const MaterialComponent* material)
{
    if (material != nullptr) {
        return Renderer::MakeMaterialRecord(*material);
    }
    MaterialSSBO record;
    record.matBaseColor[0] = record.matBaseColor[1] = record.matBaseColor[2] = 1.0f;
    return record;
}

RTSimplifiedMaterial MakeSimplifiedMaterial(const MaterialSSBO& record)
{
    RTSimplifiedMaterial out;
    const float metallic = record.matMetallic;
    for (int i = 0; i < 3; ++i) {
        out.albedo[i] = record.matBaseColor[i];
        out.specularColor[i] = record.matBaseColor[i] * metallic + 0.04f * (1.0f - metallic);
        out.emission[i] = record.matEmissiveColor[i] * record.matEmissiveStrength;
    }
    out.roughness = std::max(record.matRoughness, 0.04f);
    out.diffuseWeight = 1.0f - metallic;
    out.opacity = record.matOpacity;
    out.transmission = record.matTransmission;
    out.ior = record.matIOR;
    return out;
}

std::vector<RTLight> GatherRTLights(World& world, uint32_t counts[3])
{
    std::vector<RTLight> lights[3];
    for (const Entity entity : world.GetEntitiesWith<LightComponent>()) {
        const LightComponent* light = world.GetComponent<LightComponent>(entity);
        if (light == nullptr || light->type < 0 || light->type > 2) {
            continue;
        }
        const TransformComponent* transform = world.GetComponent<TransformComponent>(entity);
        RTLight record;
        record.type = light->type;
        record.intensity = light->intensity;
        Store3(record.color, light->color);
        const LightType type = TypeOf(*light);
        if (type != LightType::Directional) {
            Store3(record.position, transform != nullptr ? transform->position : Math::Vector3{});
            record.range = light->range;
        }
        if (type != LightType::Point) {
            const Math::Vector3 fallback = type == LightType::Directional
                                               ? NormalizedTraceDirection({-0.5f, -0.8f, -0.3f})
                                               : Math::Vector3{0.0f, -1.0f, 0.0f};
            Store3(record.direction,
                   transform != nullptr
                       ? NormalizedTraceDirection(transform->rotation.Rotate(Math::Vector3{0.0f, 0.0f, -1.0f}))
                       : fallback);
        }
        if (type == LightType::Spot) {
            constexpr float kDegrees = 3.14159265358979f / 180.0f;
            record.innerCutoff = std::cos(light->innerConeAngle * kDegrees);
            record.outerCutoff = std::cos(light->outerConeAngle * kDegrees);
        }
        lights[light->type].push_back(record);
    }
    std::vector<RTLight> all;
    for (int kind = 0; kind < 3; ++kind) {
        const size_t room = Renderer::kMaxRTLights - all.size();
        const size_t taken = std::min(room, lights[kind].size());
        all.insert(all.end(), lights[kind].begin(), lights[kind].begin() + static_cast<std::ptrdiff_t>(taken));
        counts[kind] = static_cast<uint32_t>(taken);
    }
    return all;
}

RTQueue ChooseRTQueue(bool schedulerExists, bool asyncRayTracing, bool computeWorkBegun)
{
    return schedulerExists && asyncRayTracing && computeWorkBegun ? RTQueue::AsyncCompute : RTQueue::Graphics;
}

RayTracingPass::RayTracingPass(const Sources& sources) : m_Sources(sources) {}

RayTracingPass::~RayTracingPass()
{
    ShutdownRayTracing();
    m_LightBVH.reset();
    m_RayBudget.reset();
}

RTEffectPasses RayTracingPass::EffectPasses() const
{
    return {m_Reflections.get(), m_AmbientOcclusion.get(), m_GlobalIllumination.get(), m_Translucency.get(),
            m_Caustics.get()};
}

Renderer::VulkanContext* RayTracingPass::Context() const
{
    return m_Sources.renderer != nullptr ? m_Sources.renderer->context.get() : nullptr;
}

PassCounts RayTracingPass::Record(const ScenePassFrame& frame)
{
    // The traced passes read the depth the last frame stored, before this frame's main pass clears it.
    if (frame.camera != nullptr) {
        RecordFrame(frame.commandBuffer, frame.camera, frame.scene != nullptr ? frame.scene->asyncCompute : nullptr);
    }
    return {};
}

void RayTracingPass::Start(const ScenePassSetup& setup)
{
    const bool enabled = setup.rayTracing;
    m_Enabled = enabled;
    if (m_Started) {
        return;
    }
    if (!enabled) {
        ORVEK_LOG_INFO(RENDER, "Ray tracing disabled by configuration");
        return;
    }
    Renderer::VulkanContext* context = Context();
    if (context == nullptr || !context->rtCapabilities.supported) {
        ORVEK_LOG_INFO(RENDER, "Ray tracing not supported on this device, RT features disabled");
        return;
    }
    ORVEK_LOG_INFO(RENDER, "Initializing ray tracing subsystems...");
    if (!CreateSet()) {
        return;
    }
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    m_Width = swapchain != nullptr ? swapchain->extent.width : 0;
    m_Height = swapchain != nullptr ? swapchain->extent.height : 0;

    m_Manager = std::make_unique<Renderer::AccelerationStructureManager>(context, m_Sources.release);
    m_Manager->Initialize();
    const VkDescriptorSetLayout layout = m_SetLayout.Get();
    m_Shadows = std::make_unique<Renderer::RTShadows>(context);
    if (!m_Shadows->Initialize(m_Width, m_Height, layout)) {
        ORVEK_LOG_WARN(RENDER, "RT Shadows initialization failed");
        m_Shadows.reset();
    }
    m_Reflections =
        StartPass<Renderer::RTReflections>(context, m_Width, m_Height, layout, "RT Reflections initialization failed");
    m_AmbientOcclusion =
        StartPass<Renderer::RTAmbientOcclusion>(context, m_Width, m_Height, layout, "RT AO initialization failed");
    m_GlobalIllumination =
        StartPass<Renderer::RTGlobalIllumination>(context, m_Width, m_Height, layout, "RT GI initialization failed");
    m_Translucency = StartPass<Renderer::RTTranslucency>(context, m_Width, m_Height, layout,
                                                         "RT Translucency initialization failed");
    m_Caustics =
        StartPass<Renderer::RTCaustics>(context, m_Width, m_Height, layout, "RT Caustics initialization failed");
    m_PathTracer = std::make_unique<Renderer::PathTracer>(context);
    if (!m_PathTracer->Initialize(m_Width, m_Height, m_SetLayout.Get())) {
        ORVEK_LOG_WARN(RENDER, "Path Tracer initialization failed");
        m_PathTracer.reset();
    }
    m_ReSTIR = std::make_unique<Renderer::ReSTIR>(context);
    if (!m_ReSTIR->Initialize(m_Width, m_Height, m_SetLayout.Get())) {
        ORVEK_LOG_WARN(RENDER, "ReSTIR initialization failed");
        m_ReSTIR.reset();
    }
    m_RadianceCache = std::make_unique<Renderer::RadianceCache>(context);
    if (!m_RadianceCache->Initialize(m_Width, m_Height, m_SetLayout.Get())) {
        ORVEK_LOG_WARN(RENDER, "Radiance cache initialization failed");
        m_RadianceCache.reset();
    }
    m_SurfelCache = std::make_unique<Renderer::SurfelRadianceCache>(context);
    if (!m_SurfelCache->Initialize(m_Width, m_Height, m_SetLayout.Get())) {
        ORVEK_LOG_WARN(RENDER, "Surfel radiance cache initialization failed");
        m_SurfelCache.reset();
    }
    m_Resolve = std::make_unique<RayTracingResolve>(context);
    m_Resolve->Initialize(m_Width, m_Height, m_SetLayout.Get());
    if (!CreateRTDummyResources()) {
        // Without every placeholder the set could not be written: ray tracing ends here.
        WaitContextIdle(context);
        ShutdownRayTracing();
        return;
    }
    m_Started = true;
    ORVEK_LOG_INFO(RENDER,
                   "Ray tracing subsystems initialized (shadows=%s, reflections=%s, AO=%s, GI=%s, pathtracer=%s, "
                   "restir=%s, surfel_cache=%s)",
                   m_Shadows ? "yes" : "no", m_Reflections ? "yes" : "no", m_AmbientOcclusion ? "yes" : "no",
                   m_GlobalIllumination ? "yes" : "no", m_PathTracer ? "yes" : "no", m_ReSTIR ? "yes" : "no",
                   m_SurfelCache ? "yes" : "no");
}

bool RayTracingPass::CreateSet()
{
    Renderer::VulkanContext* context = Context();
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (uint32_t binding = 0; binding < kBindingCount; ++binding) {
        bindings.push_back(Renderer::SetBinding(binding, kBindings[binding].type, kBindings[binding].stages));
    }
    m_SetLayout.Reset(context, Renderer::CreateSetLayout(context->device, bindings));
    if (!m_SetLayout) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT descriptor set layout");
        return false;
    }
    // One set per frame in flight: a frame rewrites its own while the last one may still trace with the other.
    constexpr uint32_t sets = Renderer::kFramesInFlight;
    m_Pool.Reset(
        context,
        Renderer::CreateDescriptorPool(
            context->device, sets,
            {{kAS, 1 * sets}, {kImage, 9 * sets}, {kSampled, 3 * sets}, {kStorage, 14 * sets}, {kUniform, 1 * sets}}));
    if (!m_Pool) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT descriptor pool");
        m_SetLayout.Reset();
        return false;
    }
    for (FrameSlot& slot : m_Frames) {
        slot.set = Renderer::AllocateDescriptorSet(context->device, m_Pool.Get(), m_SetLayout.Get());
        if (slot.set == VK_NULL_HANDLE) {
            ORVEK_LOG_ERROR(RENDER, "Failed to allocate RT descriptor set");
            for (FrameSlot& each : m_Frames) {
                each.set = VK_NULL_HANDLE;
            }
            m_Pool.Reset();
            m_SetLayout.Reset();
            return false;
        }
    }
    return true;
}

bool RayTracingPass::CreateRTDummyResources()
{
    Renderer::VulkanContext* context = Context();
    Renderer::ImageDesc image;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (!m_DummyImage.Create(context, image)) {
        switch (m_DummyImage.GetFailedStep()) {
        case Renderer::ImageCreateStep::MemoryType:
        case Renderer::ImageCreateStep::Allocation:
            ORVEK_LOG_ERROR(RENDER, "Failed to allocate RT dummy image memory");
            break;
        case Renderer::ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "Failed to bind RT dummy image memory"); break;
        case Renderer::ImageCreateStep::View: ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy image view"); break;
        default: ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy image"); break;
        }
        return false;
    }
    Renderer::SamplerDesc sampler;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxLod = 0.0f;
    if (!m_DummySampler.Create(context, sampler)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy sampler");
        return false;
    }
    m_DummyBuffer = std::make_unique<Renderer::VulkanBuffer>(context);
    if (!m_DummyBuffer->Create(kDummyBufferSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy buffer");
        m_DummyBuffer.reset();
        return false;
    }
    for (FrameSlot& slot : m_Frames) {
        slot.light = MakeMapped(context, Renderer::kLightDataBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        slot.nee = MakeMapped(context, kNEEBufferSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        slot.sdf = MakeMapped(context, kSDFBufferSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        if (!slot.light || !slot.nee || !slot.sdf) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create the RT light and probe buffers");
            return false;
        }
        EnsureRTMaterialBuffer(slot, kInitialMaterialEntries);
        EnsureRTSimplifiedMaterialBuffer(slot, kInitialMaterialEntries);
    }
    ORVEK_LOG_INFO(RENDER, "RT dummy resources, light UBOs, NEE light SSBOs, material SSBO, simplified material "
                           "SSBO, and SDF SSBO created");
    return true;
}

void RayTracingPass::ReleaseRTDummyResources()
{
    for (FrameSlot& slot : m_Frames) {
        slot.light.reset();
        slot.nee.reset();
        slot.sdf.reset();
        slot.material.reset();
        slot.simplified.reset();
        slot.materialCapacity = slot.simplifiedCapacity = 0;
        slot.written = false;
        slot.depthView = VK_NULL_HANDLE;
    }
    m_DummySampler.Destroy();
    m_DummyImage.Destroy();
    m_DummyBuffer.reset();
}

bool RayTracingPass::EnsureRTMaterialBuffer(FrameSlot& slot, uint32_t minimum)
{
    if (slot.material && slot.materialCapacity >= minimum) {
        return true;
    }
    const uint32_t capacity = RTMaterialCapacityFor(slot.material ? slot.materialCapacity : 0, minimum);
    // The slot's frame has finished on the GPU: its old buffer can go at once.
    slot.material.reset();
    slot.materialCapacity = 0;
    const uint64_t bytes = uint64_t{capacity} * sizeof(MaterialSSBO);
    slot.material = MakeMapped(Context(), bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    if (!slot.material || slot.material->Map() == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT material SSBO (%u entries)", capacity);
        slot.material.reset();
        return false;
    }
    slot.materialCapacity = capacity;
    slot.written = false;
    ORVEK_LOG_INFO(RENDER, "RT material SSBO created/resized: %u entries (%llu bytes)", capacity,
                   static_cast<unsigned long long>(bytes));
    return true;
}

bool RayTracingPass::EnsureRTSimplifiedMaterialBuffer(FrameSlot& slot, uint32_t minimum)
{
    if (slot.simplified && slot.simplifiedCapacity >= minimum) {
        return true;
    }
    const uint32_t capacity = RTMaterialCapacityFor(slot.simplified ? slot.simplifiedCapacity : 0, minimum);
    slot.simplified.reset();
    slot.simplifiedCapacity = 0;
    const uint64_t bytes = uint64_t{capacity} * sizeof(RTSimplifiedMaterial);
    slot.simplified = MakeMapped(Context(), bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    if (!slot.simplified || slot.simplified->Map() == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT simplified material SSBO (%u entries)", capacity);
        slot.simplified.reset();
        return false;
    }
    slot.simplifiedCapacity = capacity;
    slot.written = false;
    ORVEK_LOG_INFO(RENDER, "RT simplified material SSBO created/resized: %u entries (%llu bytes)", capacity,
                   static_cast<unsigned long long>(bytes));
    return true;
}

void RayTracingPass::ShutdownRayTracing()
{
    m_SurfelCache.reset();
    m_Resolve.reset();
    m_ReSTIR.reset();
    m_PathTracer.reset();
    m_GlobalIllumination.reset();
    m_AmbientOcclusion.reset();
    m_Reflections.reset();
    m_Shadows.reset();
    m_Manager.reset();
    m_Translucency.reset();
    m_Caustics.reset();
    m_RadianceCache.reset();
    ReleaseRTDummyResources();
    for (FrameSlot& slot : m_Frames) {
        slot.set = VK_NULL_HANDLE;
    }
    m_Pool.Reset();
    m_SetLayout.Reset();
    m_Eligible.clear();
    m_OutputsTransitioned = false;
    m_ClearedDepth = VK_NULL_HANDLE;
    m_Started = false;
}

void RayTracingPass::ApplySettings(const RayTracingSettings& settings, uint32_t rtMode, bool enabled)
{
    m_Mode = rtMode;
    m_Enabled = enabled;
    if (m_Shadows) {
        m_Shadows->enabled = settings.shadowsEnabled;
        m_Shadows->maxDistance = TraceRayLength(settings.shadowMaxDistance, m_Shadows->maxDistance);
        m_Shadows->radius = std::max(Math::FiniteOr(settings.shadowRadius, m_Shadows->radius), 0.0f);
    }
    ApplyEffectSettings(settings, EffectPasses());
    if (m_Resolve) {
        m_Resolve->ApplySettings(settings);
    }
    if (m_PathTracer) {
        const Renderer::VulkanContext* context = Context();
        m_PathTracer->SetMaxBounces(settings.pathTracerMaxBounces,
                                    context != nullptr ? context->rtCapabilities.maxRayRecursionDepth : 0);
        m_PathTracer->targetSPP = settings.pathTracerTargetSPP;
        m_PathTracer->fireflyClamp = Math::FiniteOr(settings.pathTracerFireflyClamp, m_PathTracer->fireflyClamp);
        m_PathTracer->nextEventEstimation = settings.pathTracerNEE;
        m_PathTracer->multipleImportanceSampling = settings.pathTracerMIS;
        m_PathTracer->rouletteMinBounce =
            Math::FiniteOr(settings.pathTracerRRMinBounce, m_PathTracer->rouletteMinBounce);
        m_PathTracer->rouletteMinProbability =
            Math::FiniteOr(settings.pathTracerRRMinProb, m_PathTracer->rouletteMinProbability);
    }
    if (m_ReSTIR) {
        const auto width = static_cast<float>(m_ReSTIR->GetWidth());
        const auto height = static_cast<float>(m_ReSTIR->GetHeight());
        ApplyReSTIRSettings(settings.restir, *m_ReSTIR, std::sqrt(width * width + height * height));
    }
    if (m_RadianceCache) {
        ApplyRadianceCacheSettings(settings.radianceCache, *m_RadianceCache);
    }
    if (m_SurfelCache) {
        ApplySurfelCacheSettings(settings.surfelCache, *m_SurfelCache);
    }
}

void RayTracingPass::OnGeometryRetired(const EntityGPUBuffers& record)
{
    if (!m_Manager) {
        return;
    }
    uint64_t mergedVertex = 0;
    uint64_t mergedIndex = 0;
    if (const Renderer::MergedGeometryBuffer* merged =
            m_Sources.entities != nullptr ? m_Sources.entities->GetMergedGeometry() : nullptr) {
        mergedVertex = merged->GetVertexBuffer() != nullptr ? merged->GetVertexBuffer()->GetDeviceAddress() : 0;
        mergedIndex = merged->GetIndexBuffer() != nullptr ? merged->GetIndexBuffer()->GetDeviceAddress() : 0;
    }
    const RTGeometry geometry = GeometryOf(record, mergedVertex, mergedIndex);
    if (geometry.vertexAddress != 0 && geometry.indexAddress != 0) {
        m_Manager->RemoveBLAS(MeshHashOf(geometry));
    }
}

void RayTracingPass::ResetSceneState()
{
    if (m_Manager) {
        m_Manager->InvalidateAll();
        m_Manager->ResetInstances();
    }
}

VkImageView RayTracingPass::DepthView() const
{
    const Renderer::VulkanSwapchain* swapchain =
        m_Sources.renderer != nullptr ? m_Sources.renderer->swapchain.get() : nullptr;
    return swapchain != nullptr ? swapchain->depthImageView : VK_NULL_HANDLE;
}

bool RayTracingPass::PrepareRTFrame(VkCommandBuffer commandBuffer, uint32_t frame)
{
    if (!m_Manager || !m_Enabled) {
        return false;
    }
    m_Manager->ResetInstances();
    m_Eligible.clear();
    EntityGPUBufferStore* store = m_Sources.entities;
    World* world = m_Sources.world;
    const ComponentPool<MeshComponent>* meshes = world != nullptr ? world->FindPool<MeshComponent>() : nullptr;
    if (store == nullptr || meshes == nullptr) {
        return false;
    }
    uint64_t mergedVertex = 0;
    uint64_t mergedIndex = 0;
    if (const Renderer::MergedGeometryBuffer* merged = store->GetMergedGeometry()) {
        if (merged->GetVertexBuffer() != nullptr && merged->GetIndexBuffer() != nullptr) {
            mergedVertex = merged->GetVertexBuffer()->GetDeviceAddress();
            mergedIndex = merged->GetIndexBuffer()->GetDeviceAddress();
        }
    }
    const ComponentPool<TransformComponent>* transforms = world->FindPool<TransformComponent>();
    const std::vector<EntityGPUBuffers>& records = store->GetRecords();
    const std::vector<Entity>& holders = meshes->GetEntities();
    const std::span<const MeshComponent> components = meshes->GetComponents();
    for (size_t i = 0; i < components.size(); ++i) {
        const Entity entity = holders[i];
        const TransformComponent* transform = transforms != nullptr ? transforms->Get(entity) : nullptr;
        if ((transform != nullptr && !transform->visible) || components[i].vertices.empty() ||
            components[i].indices.empty()) {
            continue;
        }
        const uint32_t index = EntityIndex(entity);
        if (index >= records.size() || !records[index].valid) {
            continue;
        }
        const RTGeometry geometry = GeometryOf(records[index], mergedVertex, mergedIndex);
        if (geometry.vertexAddress == 0 || geometry.indexAddress == 0) {
            continue;
        }
        m_Eligible.push_back({entity, geometry});
        const uint32_t blas = m_Manager->RequestBLAS(MeshHashOf(geometry), geometry.vertexAddress, geometry.vertexCount,
                                                     kVertexStride, geometry.indexAddress, geometry.indexCount);
        const Math::Matrix4 matrix = transform != nullptr && m_Sources.transforms != nullptr
                                         ? m_Sources.transforms->WorldMatrix(entity)
                                         : Math::Matrix4::Identity();
        m_Manager->AddInstance(blas, matrix, static_cast<uint32_t>(entity), 0xFF, 0,
                               VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR);
    }
    UpdateRTMaterials(m_Frames[frame]);
    m_Manager->FlushPendingBLASBuilds(commandBuffer);
    // An empty list builds nothing: the frame's older structure may name released geometry, so it is not traced.
    return m_Manager->BuildTLAS(commandBuffer, false, frame);
}

void RayTracingPass::UpdateRTMaterials(FrameSlot& slot)
{
    if (m_Eligible.empty()) {
        return;
    }
    uint32_t needed = 0;
    for (const Eligible& eligible : m_Eligible) {
        needed = std::max(needed, EntityIndex(eligible.entity) + 1);
    }
    EnsureRTMaterialBuffer(slot, needed);
    EnsureRTSimplifiedMaterialBuffer(slot, needed);
    auto* records = slot.material ? static_cast<MaterialSSBO*>(slot.material->Map()) : nullptr;
    auto* simplified = slot.simplified ? static_cast<RTSimplifiedMaterial*>(slot.simplified->Map()) : nullptr;
    if (records == nullptr) {
        return;
    }
    const ComponentPool<MaterialComponent>* materials = m_Sources.world->FindPool<MaterialComponent>();
    for (const Eligible& eligible : m_Eligible) {
        const uint32_t index = EntityIndex(eligible.entity);
        const MaterialSSBO record =
            MakeRTMaterialRecord(materials != nullptr ? materials->Get(eligible.entity) : nullptr);
        records[index] = record;
        if (simplified != nullptr && index < slot.simplifiedCapacity) {
            simplified[index] = MakeSimplifiedMaterial(record);
        }
    }
}

void RayTracingPass::WriteBinding0(const FrameSlot& slot, uint32_t frame) const
{
    SetWriter writer(slot.set);
    writer.Structure(0, m_Manager->GetTLAS(frame));
    writer.Submit(Context()->device);
}

void RayTracingPass::WriteRTDescriptors(FrameSlot& slot, uint32_t frame)
{
    const VkImageView dummy = m_DummyImage.GetView();
    const VkSampler sampler = m_DummySampler.GetSampler();
    const VkImageLayout general = VK_IMAGE_LAYOUT_GENERAL;
    auto output = [&](const Renderer::RTEffectPass* pass) {
        return pass != nullptr && pass->GetOutputView() != VK_NULL_HANDLE ? pass->GetOutputView() : dummy;
    };
    const VkImageView depth = DepthView();
    SetWriter writer(slot.set);
    writer.Structure(0, m_Manager->GetTLAS(frame));
    writer.Image(1, kImage, output(m_PathTracer.get()), VK_NULL_HANDLE, general);
    if (depth != VK_NULL_HANDLE) {
        writer.Image(2, kSampled, depth, sampler, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    } else {
        writer.Image(2, kSampled, dummy, sampler, general);
    }
    writer.Image(3, kSampled, dummy, sampler, general);
    writer.Image(4, kSampled, dummy, sampler, general);
    writer.Image(5, kImage, output(m_Shadows.get()), VK_NULL_HANDLE, general);
    writer.Image(6, kImage, output(m_Reflections.get()), VK_NULL_HANDLE, general);
    writer.Image(7, kImage, output(m_AmbientOcclusion.get()), VK_NULL_HANDLE, general);
    writer.Image(8, kImage, output(m_GlobalIllumination.get()), VK_NULL_HANDLE, general);
    writer.Image(14, kImage, output(m_Translucency.get()), VK_NULL_HANDLE, general);
    writer.Image(15, kImage, output(m_Caustics.get()), VK_NULL_HANDLE, general);
    writer.Buffer(9, kStorage, slot.material ? *slot.material : *m_DummyBuffer);
    for (uint32_t binding : {10u, 11u, 12u, 27u}) {
        writer.Buffer(binding, kStorage, *m_DummyBuffer);
    }
    auto buffer = [&](const Renderer::VulkanBuffer* own) -> const Renderer::VulkanBuffer& {
        return own != nullptr ? *own : *m_DummyBuffer;
    };
    writer.Buffer(19, kStorage, buffer(m_ReSTIR ? m_ReSTIR->GetCurrentBuffer() : nullptr));
    writer.Buffer(20, kStorage, buffer(m_ReSTIR ? m_ReSTIR->GetPreviousBuffer() : nullptr));
    writer.Buffer(21, kStorage, buffer(m_RadianceCache ? m_RadianceCache->GetTileBuffer() : nullptr));
    writer.Buffer(22, kStorage, buffer(m_RadianceCache ? m_RadianceCache->GetStaleMaskBuffer() : nullptr));
    writer.Image(23, kImage, m_RadianceCache ? m_RadianceCache->GetOutputView() : dummy, VK_NULL_HANDLE, general);
    writer.Buffer(24, kStorage, buffer(m_SurfelCache ? m_SurfelCache->GetSurfelBuffer() : nullptr));
    writer.Buffer(25, kStorage, buffer(m_SurfelCache ? m_SurfelCache->GetCounterBuffer() : nullptr));
    writer.Image(26, kImage, m_SurfelCache ? m_SurfelCache->GetOutputView() : dummy, VK_NULL_HANDLE, general);
    writer.Buffer(13, kUniform, *slot.light);
    writer.Buffer(16, kStorage, *slot.nee);
    writer.Buffer(17, kStorage, *slot.sdf);
    writer.Buffer(18, kStorage, slot.simplified ? *slot.simplified : *m_DummyBuffer);
    writer.Submit(Context()->device);
    slot.written = true;
    slot.depthView = depth;
    ORVEK_LOG_INFO(RENDER, "RT descriptor set written (all %u bindings)", writer.Count());
}

void RayTracingPass::TransitionRTOutputImages(VkCommandBuffer commandBuffer)
{
    std::vector<VkImage> images;
    const Renderer::RTEffectPass* const passes[] = {
        m_Shadows.get(),      m_Reflections.get(), m_AmbientOcclusion.get(), m_GlobalIllumination.get(),
        m_Translucency.get(), m_Caustics.get(),    m_PathTracer.get()};
    for (const Renderer::RTEffectPass* pass : passes) {
        if (pass != nullptr && pass->GetOutputImage() != VK_NULL_HANDLE) {
            images.push_back(pass->GetOutputImage());
        }
    }
    if (m_RadianceCache) {
        images.push_back(m_RadianceCache->GetOutputImage());
    }
    if (m_SurfelCache) {
        images.push_back(m_SurfelCache->GetOutputImage());
    }
    images.push_back(m_DummyImage.GetImage());
    // Cleared once, so no binding ever reads undefined contents.
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    for (const VkImage image : images) {
        RecordImageBarrier(commandBuffer, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        vkCmdClearColorImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
        RecordImageBarrier(commandBuffer, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                           kTraceStages | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    m_OutputsTransitioned = true;
    ORVEK_LOG_INFO(RENDER, "RT output images transitioned to GENERAL layout (%zu images)", images.size());
}

void RayTracingPass::BeginDepthRead(VkCommandBuffer commandBuffer)
{
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    if (swapchain == nullptr || swapchain->depthImage == VK_NULL_HANDLE) {
        return;
    }
    const VkImageAspectFlags aspect =
        VK_IMAGE_ASPECT_DEPTH_BIT | (HasStencil(swapchain->depthFormat) ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    if (m_ClearedDepth != swapchain->depthImage) {
        // A new depth image holds nothing yet: the first traced frame sees nothing drawn.
        m_ClearedDepth = swapchain->depthImage;
        RecordImageBarrier(commandBuffer, swapchain->depthImage, aspect, VK_IMAGE_LAYOUT_UNDEFINED,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkClearDepthStencilValue far{1.0f, 0};
        const VkImageSubresourceRange range{aspect, 0, 1, 0, 1};
        vkCmdClearDepthStencilImage(commandBuffer, swapchain->depthImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &far, 1,
                                    &range);
        RecordImageBarrier(commandBuffer, swapchain->depthImage, aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, kTraceStages);
        return;
    }
    RecordImageBarrier(commandBuffer, swapchain->depthImage, aspect, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                       VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                       VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, kTraceStages);
}

void RayTracingPass::EndDepthRead(VkCommandBuffer commandBuffer)
{
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    if (swapchain == nullptr || swapchain->depthImage == VK_NULL_HANDLE) {
        return;
    }
    const VkImageAspectFlags aspect =
        VK_IMAGE_ASPECT_DEPTH_BIT | (HasStencil(swapchain->depthFormat) ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    RecordImageBarrier(commandBuffer, swapchain->depthImage, aspect, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                       kTraceStages,
                       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
}

void RayTracingPass::RecordFrame(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                                 Renderer::AsyncComputeScheduler* asyncCompute)
{
    m_TracedLastFrame = false;
    if (!m_Started || !m_Enabled || commandBuffer == VK_NULL_HANDLE || camera == nullptr) {
        return;
    }
    // The traced passes read the single-sample depth, which a multisampled pass does not write.
    if (m_Sources.renderer->msaaSamples > 1) {
        return;
    }
    const uint32_t frame = m_Sources.renderer->GetCurrentFrame() % Renderer::kFramesInFlight;
    FrameSlot& slot = m_Frames[frame];
    if (!PrepareRTFrame(commandBuffer, frame)) {
        return;
    }
    if (!m_OutputsTransitioned) {
        TransitionRTOutputImages(commandBuffer);
    }
    if (!slot.written || slot.depthView != DepthView()) {
        WriteRTDescriptors(slot, frame);
    }

    VkCommandBuffer traced = commandBuffer;
    const bool async = asyncCompute != nullptr && asyncCompute->IsAsyncEnabled(kRayTracingWork);
    VkCommandBuffer compute = async ? asyncCompute->BeginComputeWork(frame, kRayTracingWork) : VK_NULL_HANDLE;
    const RTQueue queue = ChooseRTQueue(asyncCompute != nullptr, async, compute != VK_NULL_HANDLE);
    if (queue == RTQueue::AsyncCompute) {
        traced = compute;
    }
    // The outputs are single while two frames may be in flight: this frame's traces wait for the last one's.
    VkMemoryBarrier previous{};
    previous.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    previous.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    previous.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(traced, kTraceStages, kTraceStages, 0, 1, &previous, 0, nullptr, 0, nullptr);
    BeginDepthRead(traced);
    DispatchRTEffects(traced, frame, *camera, queue == RTQueue::Graphics);
    ResolveRTOutputs(traced, frame);
    EndDepthRead(traced);
    if (queue == RTQueue::AsyncCompute) {
        asyncCompute->SubmitComputeWork(frame, true, true);
        m_Sources.renderer->AddWaitSemaphore(asyncCompute->GetComputeFinishedSemaphore(frame),
                                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    // On the graphics queue in either case, before the main pass begins.
    CompositeRTOutputs(commandBuffer, frame);
    m_TracedLastFrame = true;
}

void RayTracingPass::DispatchRTEffects(VkCommandBuffer commandBuffer, uint32_t frame, Renderer::RenderCamera& camera,
                                       bool graphicsQueue)
{
    if (!m_Manager || frame >= m_Frames.size() || !m_Manager->HasTLAS(frame) || !m_Frames[frame].written) {
        return;
    }
    FrameSlot& slot = m_Frames[frame];
    if (graphicsQueue) {
        m_Sources.renderer->WriteGpuTimestamp(kRayTracingTimer, false);
    }
    const Math::Matrix4 viewProj = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    Renderer::RTFrameParams params;
    params.invViewProj = viewProj.Inverse();
    const Math::Vector3 position = camera.GetPosition();
    Store3(params.cameraPosition, position);

    float motion = 0.0f;
    for (int i = 0; i < 16; ++i) {
        motion += std::fabs(viewProj[i] - m_CameraTestViewProj[i]);
    }
    if (motion > 0.001f && m_PathTracer) {
        m_PathTracer->ResetAccumulation();
        m_FrameCount = 0;
    }
    if (motion > 0.001f) {
        if (m_RadianceCache) {
            m_RadianceCache->InvalidateAll();
        }
        if (m_SurfelCache) {
            m_SurfelCache->InvalidateAll();
        }
    }
    m_CameraTestViewProj = viewProj;

    m_Lights = GatherRTLights(*m_Sources.world, m_LightCounts);
    for (const RTLight& light : m_Lights) {
        if (light.type == static_cast<int32_t>(Renderer::RTLightType::Directional)) {
            std::memcpy(params.sunDirection, light.direction, sizeof(params.sunDirection));
            params.sunIntensity = light.intensity;
            break;
        }
    }
    ++m_FrameCount;
    params.frameCount = m_FrameCount;
    const bool pathTracing = m_Mode == 1 && m_PathTracer;
    // The path tracer settles this frame's sample before the count reaches the block its shader averages with.
    if (pathTracing) {
        m_PathTracer->PrepareSample(params);
    }
    WriteRTLightData(slot, params);
    WriteBinding0(slot, frame);
    if (pathTracing) {
        m_PathTracer->Dispatch(commandBuffer, slot.set, params);
    } else {
        if (void* sdf = slot.sdf ? slot.sdf->Map() : nullptr) {
            Renderer::ReflectionProbeSystem::WriteGPUProbeBuffer(ProbeList(), static_cast<uint8_t*>(sdf));
        }
        if (m_ReSTIR && m_ReSTIR->enabled) {
            m_ReSTIR->Dispatch(commandBuffer, slot.set, m_FrameCount,
                               m_LightCounts[0] + m_LightCounts[1] + m_LightCounts[2], 0);
        }
        DispatchIf(m_Shadows, commandBuffer, slot.set, params);
        DispatchIf(m_Reflections, commandBuffer, slot.set, params);
        DispatchIf(m_AmbientOcclusion, commandBuffer, slot.set, params);
        DispatchIf(m_GlobalIllumination, commandBuffer, slot.set, params);
        if (m_RadianceCache && m_RadianceCache->enabled) {
            m_RadianceCache->DispatchUpdate(commandBuffer, slot.set, m_FrameCount);
            m_RadianceCache->DispatchRead(commandBuffer, slot.set, m_FrameCount);
        }
        if (m_SurfelCache && m_SurfelCache->enabled) {
            m_SurfelCache->DispatchPlacement(commandBuffer, slot.set, params.cameraPosition, m_FrameCount);
            m_SurfelCache->DispatchUpdate(commandBuffer, slot.set, params.cameraPosition, m_FrameCount);
            m_SurfelCache->DispatchLookup(commandBuffer, slot.set, m_FrameCount);
        }
        DispatchIf(m_Translucency, commandBuffer, slot.set, params);
        DispatchIf(m_Caustics, commandBuffer, slot.set, params);
    }
    if (graphicsQueue) {
        m_Sources.renderer->WriteGpuTimestamp(kRayTracingTimer, true);
    }
}

RTEffectOutputs RayTracingPass::EffectOutputs() const
{
    RTEffectOutputs outputs;
    outputs.shadows = m_Shadows.get();
    outputs.ambientOcclusion = m_AmbientOcclusion.get();
    outputs.reflections = m_Reflections.get();
    outputs.globalIllumination = m_GlobalIllumination.get();
    outputs.translucency = m_Translucency.get();
    outputs.caustics = m_Caustics.get();
    return outputs;
}

void RayTracingPass::ResolveRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame)
{
    if (!m_Resolve || m_Mode == 1 || !m_Manager->HasTLAS(frame) || !m_Frames[frame].written) {
        return;
    }
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    const VkImageView dummy = m_DummyImage.GetView();
    const VkImageLayout general = VK_IMAGE_LAYOUT_GENERAL;
    RTGuides guides;
    guides.depth = {dummy, general};
    guides.normal = {dummy, general};
    guides.motion = {dummy, general};
    if (swapchain != nullptr && swapchain->depthImage != VK_NULL_HANDLE && DepthView() != VK_NULL_HANDLE) {
        guides.depth = {DepthView(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
    }
    if (swapchain != nullptr && swapchain->velocityImage != VK_NULL_HANDLE) {
        m_Resolve->PrepareMotion(commandBuffer, swapchain->velocityImage);
        guides.motion = {swapchain->velocityImageView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
    const RTEffectOutputs outputs = EffectOutputs();
    m_Resolve->ApplyRTTemporalReuse(commandBuffer, outputs, guides);
    m_Resolve->DenoiseRTOutputs(commandBuffer, outputs, guides);
}

void RayTracingPass::CompositeRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame)
{
    if (!m_Resolve || m_Mode == 1 || !m_Manager->HasTLAS(frame) || !m_Frames[frame].written) {
        return;
    }
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    m_Resolve->CompositeRTOutputs(commandBuffer, EffectOutputs(), m_Frames[frame].set,
                                  swapchain != nullptr ? swapchain->extent.width : 0,
                                  swapchain != nullptr ? swapchain->extent.height : 0);
}

const Renderer::GPUProbeList* RayTracingPass::ProbeList() const
{
    // Without the probe system there is no list to pack.
    if (m_Sources.probes == nullptr || m_Sources.probes->GetProbeSystem() == nullptr) {
        return nullptr;
    }
    return m_Sources.probes->GetGPUProbes();
}

void RayTracingPass::WriteRTLightData(FrameSlot& slot, const Renderer::RTFrameParams& params)
{
    LightData data;
    std::memcpy(data.lightDir, params.sunDirection, sizeof(params.sunDirection));
    data.lightDir[3] = params.sunIntensity;
    data.lightColor[3] = m_Shadows ? m_Shadows->maxDistance : 100.0f;
    data.invViewProj = params.invViewProj;
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    data.screenSize[0] = swapchain != nullptr ? static_cast<float>(swapchain->extent.width) : 0.0f;
    data.screenSize[1] = swapchain != nullptr ? static_cast<float>(swapchain->extent.height) : 0.0f;
    data.frameCount = params.frameCount;
    data.shadowRadius = m_Shadows ? m_Shadows->radius : 0.01f;
    if (m_PathTracer) {
        data.fireflyClamp = m_PathTracer->fireflyClamp;
        data.enableNEE = m_PathTracer->nextEventEstimation ? 1 : 0;
        data.enableMIS = m_PathTracer->multipleImportanceSampling ? 1 : 0;
        data.rrMinBounce = static_cast<int32_t>(std::clamp(m_PathTracer->rouletteMinBounce, -1e9f, 1e9f));
        data.rrMinProb = m_PathTracer->rouletteMinProbability;
        data.maxBounces = m_PathTracer->maxBounces;
        data.accumulatedSamples = m_PathTracer->GetSampleCount();
    }
    data.directionalLightCount = m_LightCounts[0];
    data.pointLightCount = m_LightCounts[1];
    data.spotLightCount = m_LightCounts[2];
    std::memcpy(data.cameraPos, params.cameraPosition, sizeof(params.cameraPosition));
    const Renderer::GPUProbeList* probes = ProbeList();
    const auto probeCount = static_cast<uint32_t>(
        probes != nullptr ? std::min<size_t>(probes->records.size(), Renderer::kMaxGPUProbeEntries) : 0);
    WriteEffectLightData(EffectPasses(), probeCount, data);
    m_LastLightData = data;
    if (void* mapped = slot.light ? slot.light->Map() : nullptr) {
        std::memcpy(mapped, &data, sizeof(data));
    }
    void* nee = slot.nee ? slot.nee->Map() : nullptr;
    if (nee != nullptr && !m_Lights.empty()) {
        std::memcpy(nee, m_Lights.data(), m_Lights.size() * sizeof(RTLight));
    }
}

} // namespace Orvek::ECS
