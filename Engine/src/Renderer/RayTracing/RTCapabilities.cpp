/*
 * Decides whether a physical device can ray trace and reads its limits. Query collects the
 * extension list and API version into a DeviceReport and runs Evaluate on it, then asks for the
 * features only if the four flagged extensions are listed, and evaluates again. The limits come
 * last and only for a supported device, so an unsupported one returns zero limits even when some
 * of its extension flags are set. Evaluate makes no Vulkan call and depends on the report alone.
 */
#include "Renderer/RayTracing/RTCapabilities.h"

#include <algorithm>

#include "Logging/Logger.h"

namespace Orvek::Renderer {

namespace {

// Evaluate checks these same six by name instead of walking this list, so an entry added or
// removed here needs the matching change there.
const std::vector<const char*> kRequiredExtensions = {
    VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME,
    VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
    VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME,
    VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME,
    VK_KHR_SPIRV_1_4_EXTENSION_NAME,
    VK_KHR_SHADER_FLOAT_CONTROLS_EXTENSION_NAME,
};

const char* YesNo(bool value) { return value ? "yes" : "no"; }

bool ReportListsExtension(const std::vector<std::string>& extensions, const char* name)
{
    // The elements are std::string, so the comparison is by whole text and not by pointer; a name
    // that is merely a prefix of a listed one does not match.
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

} // namespace

const std::vector<const char*>& RTCapabilities::Get() { return kRequiredExtensions; }

RTCapabilities RTCapabilities::Evaluate(const DeviceReport& report)
{
    RTCapabilities caps;
    // The four flags follow the listing alone, whatever the API version. The two extensions tested
    // further down can also be satisfied by the version, and they have no flag in the record.
    caps.hasAccelerationStructure =
        ReportListsExtension(report.extensions, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
    caps.hasRayTracingPipeline = ReportListsExtension(report.extensions, VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME);
    caps.hasDeferredHostOperations =
        ReportListsExtension(report.extensions, VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
    caps.hasBufferDeviceAddress = ReportListsExtension(report.extensions, VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
    // SPIR-V 1.4 and float controls are core from Vulkan 1.2; older devices must list them, or enabling
    // them would make device creation fail.
    const bool core12 = report.apiVersion >= VK_API_VERSION_1_2;
    const bool spirv14 = core12 || ReportListsExtension(report.extensions, VK_KHR_SPIRV_1_4_EXTENSION_NAME);
    const bool floatControls =
        core12 || ReportListsExtension(report.extensions, VK_KHR_SHADER_FLOAT_CONTROLS_EXTENSION_NAME);
    // The three features are switched on at device creation, so the device must report them.
    const bool features =
        report.accelerationStructureFeature && report.rayTracingPipelineFeature && report.bufferDeviceAddressFeature;
    // A single missing item makes the device unsupported, while the individual flags keep their
    // values so that Query can log which extension was absent.
    caps.supported = caps.hasAccelerationStructure && caps.hasRayTracingPipeline && caps.hasDeferredHostOperations &&
                     caps.hasBufferDeviceAddress && spirv14 && floatControls && features;
    return caps;
}

RTCapabilities RTCapabilities::Query(VkPhysicalDevice physicalDevice)
{
    if (physicalDevice == VK_NULL_HANDLE) {
        return {};
    }
    DeviceReport report;
    uint32_t count = 0;
    // The first call, with a null array, only returns the number of extensions; the second fills
    // the array. If this one fails or counts zero, the report stays without extensions and the
    // device ends up unsupported.
    if (vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr) == VK_SUCCESS && count > 0) {
        std::vector<VkExtensionProperties> properties(count);
        // A list that grew between the two calls returns VK_INCOMPLETE, which is not VK_SUCCESS,
        // so its partial contents are not used.
        if (vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, properties.data()) == VK_SUCCESS) {
            // The call writes back how many entries it filled; trimming to that number keeps blank
            // names out of the report.
            properties.resize(count);
            for (const VkExtensionProperties& p : properties) {
                report.extensions.emplace_back(p.extensionName);
            }
        }
    }
    VkPhysicalDeviceProperties deviceProperties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &deviceProperties);
    report.apiVersion = deviceProperties.apiVersion;

    // The feature bits in the report are still false, so supported cannot be true yet. This first
    // pass serves only to get the extension flags.
    RTCapabilities caps = Evaluate(report);
    const bool extensionsPresent = caps.hasAccelerationStructure && caps.hasRayTracingPipeline &&
                                   caps.hasDeferredHostOperations && caps.hasBufferDeviceAddress;
    if (!extensionsPresent) {
        ORVEK_LOG_INFO(RENDER, "Ray tracing not supported: AS=%s, RTPipeline=%s, DeferredOps=%s, BDA=%s",
                       YesNo(caps.hasAccelerationStructure), YesNo(caps.hasRayTracingPipeline),
                       YesNo(caps.hasDeferredHostOperations), YesNo(caps.hasBufferDeviceAddress));
        return caps;
    }

    // Only chained when the extensions are listed, as the query rules ask.
    VkPhysicalDeviceAccelerationStructureFeaturesKHR asFeatures{};
    asFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtFeatures{};
    rtFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    VkPhysicalDeviceBufferDeviceAddressFeatures bdaFeatures{};
    bdaFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES;
    // The chain runs features2, asFeatures, rtFeatures, bdaFeatures, and the zero-initialised
    // pNext of the last ends it. The driver recognises each structure by its sType, so one that is
    // unlinked or has a wrong sType would not be filled as intended.
    asFeatures.pNext = &rtFeatures;
    rtFeatures.pNext = &bdaFeatures;
    VkPhysicalDeviceFeatures2 features2{};
    features2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features2.pNext = &asFeatures;
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features2);
    report.accelerationStructureFeature = asFeatures.accelerationStructure == VK_TRUE;
    report.rayTracingPipelineFeature = rtFeatures.rayTracingPipeline == VK_TRUE;
    report.bufferDeviceAddressFeature = bdaFeatures.bufferDeviceAddress == VK_TRUE;
    // Evaluate returns a fresh record that replaces the first one, so the limits have to be
    // written after this line or they would be lost.
    caps = Evaluate(report);
    if (!caps.supported) {
        ORVEK_LOG_INFO(RENDER,
                       "Ray tracing not supported: features accelerationStructure=%s, rayTracingPipeline=%s, "
                       "bufferDeviceAddress=%s",
                       YesNo(report.accelerationStructureFeature), YesNo(report.rayTracingPipelineFeature),
                       YesNo(report.bufferDeviceAddressFeature));
        return caps;
    }

    VkPhysicalDeviceAccelerationStructurePropertiesKHR asProperties{};
    asProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtProperties{};
    rtProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
    // The same chaining for the properties: properties2, then rtProperties, then asProperties, all
    // filled by one call.
    rtProperties.pNext = &asProperties;
    VkPhysicalDeviceProperties2 properties2{};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties2.pNext = &rtProperties;
    vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
    caps.maxRayRecursionDepth = rtProperties.maxRayRecursionDepth;
    caps.shaderGroupHandleSize = rtProperties.shaderGroupHandleSize;
    caps.shaderGroupHandleAlignment = rtProperties.shaderGroupHandleAlignment;
    caps.shaderGroupBaseAlignment = rtProperties.shaderGroupBaseAlignment;
    caps.maxRayDispatchInvocationCount = rtProperties.maxRayDispatchInvocationCount;
    caps.maxGeometryCount = asProperties.maxGeometryCount;
    caps.maxInstanceCount = asProperties.maxInstanceCount;
    caps.maxPrimitiveCount = asProperties.maxPrimitiveCount;
    ORVEK_LOG_INFO(RENDER, "Ray tracing supported: maxRecursion=%u, handleSize=%u, handleAlign=%u, baseAlign=%u",
                   caps.maxRayRecursionDepth, caps.shaderGroupHandleSize, caps.shaderGroupHandleAlignment,
                   caps.shaderGroupBaseAlignment);
    // The casts match the arguments to %llu, since uint64_t is unsigned long on some platforms.
    ORVEK_LOG_INFO(RENDER, "  AS limits: maxGeometry=%llu, maxInstance=%llu, maxPrimitive=%llu",
                   static_cast<unsigned long long>(caps.maxGeometryCount),
                   static_cast<unsigned long long>(caps.maxInstanceCount),
                   static_cast<unsigned long long>(caps.maxPrimitiveCount));
    return caps;
}

} // namespace Orvek::Renderer
