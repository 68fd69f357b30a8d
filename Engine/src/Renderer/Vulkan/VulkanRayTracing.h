#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// The ray-tracing entry points of one device. They are not linked: each user fetches them by name from its
/// device when it is made, and a missing one leaves its pointer null.
struct RayTracingFunctions {
    PFN_vkCreateAccelerationStructureKHR createAccelerationStructure = nullptr;
    PFN_vkDestroyAccelerationStructureKHR destroyAccelerationStructure = nullptr;
    PFN_vkGetAccelerationStructureBuildSizesKHR getBuildSizes = nullptr;
    PFN_vkCmdBuildAccelerationStructuresKHR cmdBuildAccelerationStructures = nullptr;
    PFN_vkGetAccelerationStructureDeviceAddressKHR getAccelerationStructureAddress = nullptr;
    PFN_vkCreateRayTracingPipelinesKHR createRayTracingPipelines = nullptr;
    PFN_vkGetRayTracingShaderGroupHandlesKHR getShaderGroupHandles = nullptr;
    PFN_vkCmdTraceRaysKHR cmdTraceRays = nullptr;

    /// Every pointer the device gives; all null for a null device.
    static RayTracingFunctions Load(VkDevice device);
    /// The create, build-sizes and command-build entry points are all there.
    bool CanBuild() const
    {
        return createAccelerationStructure != nullptr && getBuildSizes != nullptr &&
               cmdBuildAccelerationStructures != nullptr;
    }
};

/// The device's ray-tracing pipeline limits, read afresh.
struct RayTracingPipelineLimits {
    uint32_t handleSize = 0;
    uint32_t handleAlignment = 0;
    uint32_t baseAlignment = 0;
    uint32_t maxRecursionDepth = 0;
    uint32_t scratchAlignment = 1; ///< minAccelerationStructureScratchOffsetAlignment
};
RayTracingPipelineLimits QueryRayTracingLimits(VkPhysicalDevice physicalDevice);

/// One acceleration structure with the device-local buffer that holds it. Whether it was ever built is its
/// owner's to track: a created structure has a handle before any build has been recorded into it.
class VulkanAccelerationStructure {
public:
    VulkanAccelerationStructure(VulkanContext* context, const RayTracingFunctions& functions);
    ~VulkanAccelerationStructure();
    VulkanAccelerationStructure(const VulkanAccelerationStructure&) = delete;
    VulkanAccelerationStructure& operator=(const VulkanAccelerationStructure&) = delete;

    /// A structure of type over a new buffer of size bytes, replacing any; false (nothing held) on failure,
    /// with the failing step in outBufferFailed (the buffer) or not (the structure).
    bool Create(VkAccelerationStructureTypeKHR type, uint64_t size, bool* outBufferFailed = nullptr);
    /// Releases structure and buffer; harmless when empty.
    void Destroy();

    VkAccelerationStructureKHR GetHandle() const { return m_Handle; }
    uint64_t GetSize() const { return m_Size; }
    /// The structure's device address (0 when there is none or the entry point is missing).
    VkDeviceAddress GetDeviceAddress() const;

private:
    VulkanContext* m_Context;
    RayTracingFunctions m_Functions;
    VkAccelerationStructureKHR m_Handle = VK_NULL_HANDLE;
    std::unique_ptr<VulkanBuffer> m_Storage;
    uint64_t m_Size = 0;
};

/// The ray-tracing pipeline of stages and groups on layout, without a deferred operation or cache; null on
/// failure with the result in outResult. Logs nothing.
VkPipeline CreateRayTracingPipeline(VkDevice device, const RayTracingFunctions& functions,
                                    const std::vector<VkPipelineShaderStageCreateInfo>& stages,
                                    const std::vector<VkRayTracingShaderGroupCreateInfoKHR>& groups,
                                    VkPipelineLayout layout, uint32_t maxRecursionDepth, VkResult* outResult = nullptr);

} // namespace Orvek::Renderer
