#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Renderer {

/// What the ray-tracing features can use of one physical device; all zero when it cannot ray trace.
struct RTCapabilities {
    bool supported = false;                 ///< every extension and feature ray tracing needs is present
    bool hasAccelerationStructure = false;  ///< lists "VK_KHR_acceleration_structure"
    bool hasRayTracingPipeline = false;     ///< lists "VK_KHR_ray_tracing_pipeline"
    bool hasDeferredHostOperations = false; ///< lists "VK_KHR_deferred_host_operations"
    bool hasBufferDeviceAddress = false;    ///< lists "VK_KHR_buffer_device_address"
    uint32_t maxRayRecursionDepth = 0;
    uint32_t shaderGroupHandleSize = 0;
    uint32_t shaderGroupHandleAlignment = 0;
    uint32_t shaderGroupBaseAlignment = 0;
    uint32_t maxRayDispatchInvocationCount = 0;
    uint64_t maxGeometryCount = 0;
    uint64_t maxInstanceCount = 0;
    uint64_t maxPrimitiveCount = 0;

    /// Queries a device; a null handle gives the all-zero record without a log line.
    static RTCapabilities Query(VkPhysicalDevice physicalDevice);

    /// The six device extensions that ray tracing enables, in a fixed order.
    static const std::vector<const char*>& Get();
    /// Same list (name kept for the device set-up).
    static const std::vector<const char*>& GetRequiredDeviceExtensions() { return Get(); }

    /// What a device reports, as the decision needs it (kept apart from Vulkan so it can be tested).
    struct DeviceReport {
        std::vector<std::string> extensions;
        uint32_t apiVersion = 0;
        bool accelerationStructureFeature = false;
        bool rayTracingPipelineFeature = false;
        bool bufferDeviceAddressFeature = false;
    };
    /// Fills the extension flags and `supported` from a report; limits stay zero.
    static RTCapabilities Evaluate(const DeviceReport& report);
};

} // namespace Orvek::Renderer
