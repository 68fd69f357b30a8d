/*
 * Wraps the Vulkan ray-tracing extensions: it loads their entry points, reads the device limits,
 * and creates acceleration structures and ray-tracing pipelines. The function table comes first,
 * because the structure class and the pipeline function call through its pointers and treat a null
 * one as a failure or an empty result. An acceleration structure owns both its handle and the
 * buffer beneath it, and takes them over only when every creation step has worked. Recording the
 * builds is left to the owner, who uses the table's build pointers for it.
 */
#include "Renderer/Vulkan/VulkanRayTracing.h"

#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

// The cast type is deduced from the field passed in, so the compiler cannot notice a name paired
// with the wrong field; keep both in step when adding one.
template <class Pointer>
void LoadRayTracingFunction(VkDevice device, const char* name, Pointer& out)
{
    out = reinterpret_cast<Pointer>(vkGetDeviceProcAddr(device, name));
}

} // namespace

RayTracingFunctions RayTracingFunctions::Load(VkDevice device)
{
    RayTracingFunctions functions;
    // vkGetDeviceProcAddr needs a valid device, so a null one returns the table with its default
    // null pointers.
    if (device == VK_NULL_HANDLE) {
        return functions;
    }
    LoadRayTracingFunction(device, "vkCreateAccelerationStructureKHR", functions.createAccelerationStructure);
    LoadRayTracingFunction(device, "vkDestroyAccelerationStructureKHR", functions.destroyAccelerationStructure);
    LoadRayTracingFunction(device, "vkGetAccelerationStructureBuildSizesKHR", functions.getBuildSizes);
    LoadRayTracingFunction(device, "vkCmdBuildAccelerationStructuresKHR", functions.cmdBuildAccelerationStructures);
    LoadRayTracingFunction(device, "vkGetAccelerationStructureDeviceAddressKHR",
                           functions.getAccelerationStructureAddress);
    LoadRayTracingFunction(device, "vkCreateRayTracingPipelinesKHR", functions.createRayTracingPipelines);
    LoadRayTracingFunction(device, "vkGetRayTracingShaderGroupHandlesKHR", functions.getShaderGroupHandles);
    LoadRayTracingFunction(device, "vkCmdTraceRaysKHR", functions.cmdTraceRays);
    return functions;
}

RayTracingPipelineLimits QueryRayTracingLimits(VkPhysicalDevice physicalDevice)
{
    RayTracingPipelineLimits limits;
    // Without a device the defaults stand: zero for the pipeline limits and 1 for the scratch
    // alignment.
    if (physicalDevice == VK_NULL_HANDLE) {
        return limits;
    }
    VkPhysicalDeviceAccelerationStructurePropertiesKHR structures{};
    structures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR pipelines{};
    pipelines.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
    // The structs form a chain, properties to pipelines to structures, so the single query below
    // fills them all. A struct left out of the chain would keep its zeros.
    pipelines.pNext = &structures;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &pipelines;
    vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
    limits.handleSize = pipelines.shaderGroupHandleSize;
    limits.handleAlignment = pipelines.shaderGroupHandleAlignment;
    limits.baseAlignment = pipelines.shaderGroupBaseAlignment;
    limits.maxRecursionDepth = pipelines.maxRayRecursionDepth;
    // An alignment of 0 would break code that rounds an address up to a multiple of it, while 1
    // leaves addresses as they are. A reported 128 is kept as 128.
    limits.scratchAlignment = structures.minAccelerationStructureScratchOffsetAlignment != 0
                                  ? structures.minAccelerationStructureScratchOffsetAlignment
                                  : 1;
    return limits;
}

// The function table is copied, so the caller's may go away; the context is held by pointer and
// must outlive this object.
VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanContext* context, const RayTracingFunctions& functions)
    : m_Context(context), m_Functions(functions)
{
}

VulkanAccelerationStructure::~VulkanAccelerationStructure() { Destroy(); }

bool VulkanAccelerationStructure::Create(VkAccelerationStructureTypeKHR type, uint64_t size, bool* outBufferFailed)
{
    // The old structure goes before anything new is tried, so a failed call leaves the object
    // empty, not with its former contents.
    Destroy();
    if (outBufferFailed != nullptr) {
        *outBufferFailed = false;
    }
    // The buffer stays in a local until the structure exists, so each early return below frees it
    // and leaves the members empty.
    auto storage = std::make_unique<VulkanBuffer>(m_Context);
    if (!storage->Create(
            size, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
            false)) {
        if (outBufferFailed != nullptr) {
            *outBufferFailed = true;
        }
        return false;
    }
    // Checked after the buffer step with the flag still false, so a missing entry point is
    // reported as a failure of the structure.
    if (m_Functions.createAccelerationStructure == nullptr) {
        return false;
    }
    VkAccelerationStructureCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
    info.buffer = storage->GetBuffer();
    // The structure starts at the beginning of its own buffer and spans all of it, so size must
    // cover what the build-sizes query asks for.
    info.offset = 0;
    info.size = size;
    info.type = type;
    VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
    if (m_Functions.createAccelerationStructure(m_Context->device, &info, nullptr, &handle) != VK_SUCCESS) {
        return false;
    }
    m_Handle = handle;
    m_Storage = std::move(storage);
    m_Size = size;
    return true;
}

void VulkanAccelerationStructure::Destroy()
{
    // The structure must be destroyed before its buffer is released, because it lives in that
    // memory. Resetting the members makes a second call, such as the destructor's after an
    // explicit Destroy, do nothing.
    if (m_Handle != VK_NULL_HANDLE && m_Functions.destroyAccelerationStructure != nullptr && m_Context != nullptr) {
        m_Functions.destroyAccelerationStructure(m_Context->device, m_Handle, nullptr);
    }
    m_Handle = VK_NULL_HANDLE;
    m_Storage.reset();
    m_Size = 0;
}

VkDeviceAddress VulkanAccelerationStructure::GetDeviceAddress() const
{
    if (m_Handle == VK_NULL_HANDLE || m_Functions.getAccelerationStructureAddress == nullptr) {
        return 0;
    }
    VkAccelerationStructureDeviceAddressInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR;
    info.accelerationStructure = m_Handle;
    return m_Functions.getAccelerationStructureAddress(m_Context->device, &info);
}

VkPipeline CreateRayTracingPipeline(VkDevice device, const RayTracingFunctions& functions,
                                    const std::vector<VkPipelineShaderStageCreateInfo>& stages,
                                    const std::vector<VkRayTracingShaderGroupCreateInfoKHR>& groups,
                                    VkPipelineLayout layout, uint32_t maxRecursionDepth, VkResult* outResult)
{
    // Stands as the result when the entry point was not loaded, so the caller gets a meaningful
    // code although no Vulkan call was made.
    VkResult result = VK_ERROR_EXTENSION_NOT_PRESENT;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (functions.createRayTracingPipelines != nullptr) {
        VkRayTracingPipelineCreateInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR;
        info.stageCount = static_cast<uint32_t>(stages.size());
        info.pStages = stages.data();
        info.groupCount = static_cast<uint32_t>(groups.size());
        info.pGroups = groups.data();
        // Must not exceed the maxRecursionDepth that QueryRayTracingLimits reports for the device.
        info.maxPipelineRayRecursionDepth = maxRecursionDepth;
        info.layout = layout;
        // With a null base handle, -1 says that the pipeline derives from no other.
        info.basePipelineIndex = -1;
        result =
            functions.createRayTracingPipelines(device, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    }
    if (outResult != nullptr) {
        *outResult = result;
    }
    return result == VK_SUCCESS ? pipeline : VK_NULL_HANDLE;
}

} // namespace Orvek::Renderer
