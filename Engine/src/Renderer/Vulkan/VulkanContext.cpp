/*
 * Brings up Vulkan and holds the objects the rest of the renderer builds on. Initialize runs a
 * fixed chain in which each step uses what the one before stored: instance, physical device,
 * logical device, queues. Device selection records what the hardware lists, and logical device
 * creation narrows the support flags to what it really enables, so those flags are to be read
 * after Initialize. Shutdown takes the chain down in reverse. The remaining methods answer
 * questions about memory types, presentation and sample counts, or wait for the device.
 */
#include "Renderer/Vulkan/VulkanContext.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Logging/Logger.h"
#include "Platform/MessageBox.h"
#include "Renderer/Vulkan/DeviceSelection.h"
#include "Renderer/Vulkan/ValidationReport.h"

namespace Orvek::Renderer {

namespace {
// Atomic, and read while the logical device is created. Changing it later has no effect on a
// context that already has its device.
std::atomic<bool> s_WithholdImageCubeArray{false};

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

constexpr const char* kNoVulkanText =
    "Vulkan is not available on this system.\n\nThis usually means your GPU drivers are outdated or your graphics "
    "card does not support Vulkan.\n\nPlease update your GPU drivers and try again.\n\nCheck 'orvek.log' for details.";
constexpr const char* kInstanceText =
    "Failed to initialize Vulkan.\n\nYour GPU drivers may be outdated or your system may not fully support Vulkan "
    "1.3.\n\nPlease update your GPU drivers and try again.\n\nCheck 'orvek.log' for details.";
constexpr const char* kDeviceText =
    "No compatible GPU found.\n\nQELT requires a Vulkan-capable graphics card with swapchain support.\n\nPlease "
    "ensure your GPU drivers are up to date.\n\nCheck 'orvek.log' for details.";
constexpr const char* kLogicalDeviceText =
    "Failed to create a Vulkan device.\n\nYour GPU may not support the required Vulkan features.\n\nPlease update "
    "your GPU drivers and try again.\n\nCheck 'orvek.log' for details.";

// Receives messages from the validation layer and the driver. Only errors of the validation type
// are added to ValidationReport; other errors are just logged, and severities below warning are
// ignored.
VKAPI_ATTR VkBool32 VKAPI_CALL DebugMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT types,
                                                      const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    const char* message = data && data->pMessage ? data->pMessage : "";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        if (types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) {
            ValidationReport::RecordError(message);
        }
        ORVEK_LOG_ERROR(RENDER, "VulkanContext: Validation: %s", message);
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        ORVEK_LOG_WARN(RENDER, "VulkanContext: Validation: %s", message);
    }
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask for it
    // to be aborted.
    return VK_FALSE;
}

// Used twice, for the messenger chained to instance creation and for the lasting one, so both
// report the same severities and types.
VkDebugUtilsMessengerCreateInfoEXT MessengerCreateInfo()
{
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = DebugMessengerCallback;
    return info;
}

/// Spec version of an installed instance layer, 0 when it is not installed.
uint32_t InstanceLayerVersion(const char* name)
{
    uint32_t count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS || count == 0) {
        return 0;
    }
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    // The second call writes back how many entries it filled, which can be fewer than the first
    // call announced. The resize drops the unused tail.
    layers.resize(count);
    for (const VkLayerProperties& layer : layers) {
        if (std::strcmp(layer.layerName, name) == 0) {
            return layer.specVersion;
        }
    }
    return 0;
}

// First header version that knows the EXT device-generated-commands structures.
constexpr uint32_t kDeviceGeneratedCommandsEXTHeader = VK_MAKE_API_VERSION(0, 1, 3, 296);

// With a null layer this searches the extensions offered by the Vulkan implementation and
// implicitly enabled layers; with a layer name it searches those the layer itself provides.
bool HasInstanceExtension(const char* name, const char* layer)
{
    uint32_t count = 0;
    if (vkEnumerateInstanceExtensionProperties(layer, &count, nullptr) != VK_SUCCESS || count == 0) {
        return false;
    }
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateInstanceExtensionProperties(layer, &count, extensions.data());
    extensions.resize(count);
    return std::any_of(extensions.begin(), extensions.end(),
                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

bool DeviceListsExtension(const std::vector<std::string>& extensions, const char* name)
{
    // The elements are std::string, so this compares the text and not the pointers.
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

// A null text shows no box.
void Fail(const char* box)
{
    if (box) {
        Platform::ShowErrorMessageBox(kStartupErrorTitle, box);
    }
}

} // namespace

VulkanContext::~VulkanContext() { Shutdown(); }

// Only the exact value "1" turns validation on; an unset variable or a value such as "true" leaves
// it off.
bool VulkanContext::IsValidationRequested()
{
    const char* value = std::getenv("ORVEK_VULKAN_VALIDATION");
    return value && std::strcmp(value, "1") == 0;
}

void VulkanContext::WithholdImageCubeArrayForTesting(bool withheld) { s_WithholdImageCubeArray = withheld; }

uint64_t VulkanContext::GetValidationErrorCount() { return ValidationReport::GetErrorCount(); }

// Stops at the first step that fails and leaves the objects made so far in place. Shutdown, which
// the destructor also calls, releases them.
bool VulkanContext::Initialize()
{
    ORVEK_LOG_INFO(RENDER, "Initializing Vulkan context...");
    // GLFW is asked only when there is a window to present to. It must have been initialized by
    // then, or it reports Vulkan as unsupported.
    if (!headless && glfwVulkanSupported() != GLFW_TRUE) {
        ORVEK_LOG_FATAL(RENDER, "Vulkan is not available on this system");
        Fail(kNoVulkanText);
        return false;
    }
    if (!CreateInstance()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create Vulkan instance");
        Fail(kInstanceText);
        return false;
    }
    if (!SelectPhysicalDevice()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to select physical device");
        Fail(kDeviceText);
        return false;
    }
    if (!CreateLogicalDevice()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create logical device");
        Fail(kLogicalDeviceText);
        return false;
    }
    if (!CreateQueues()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create queues");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Vulkan context initialized successfully");
    return true;
}

// Returns the surface extensions GLFW needs, or an empty list when headless. The strings belong to
// GLFW and are not copied, so the list is meant for immediate use.
std::vector<const char*> VulkanContext::GetRequiredExtensions()
{
    std::vector<const char*> extensions;
    if (headless) {
        return extensions;
    }
    uint32_t count = 0;
    const char** names = glfwGetRequiredInstanceExtensions(&count);
    // An empty list is returned instead of an error. Instance creation still goes ahead, but
    // without surface extensions.
    if (!names || count == 0) {
        ORVEK_LOG_ERROR(RENDER, "GLFW returned no Vulkan instance extensions (Vulkan may not be available)");
        return extensions;
    }
    extensions.assign(names, names + count);
    return extensions;
}

// Builds the extension and layer lists, adds validation when it is requested and possible, and
// creates the instance. Missing validation support is logged and never makes the creation fail.
bool VulkanContext::CreateInstance()
{
    std::vector<const char*> extensions = GetRequiredExtensions();
    std::vector<const char*> layers;

    // Reset first, so that the flag describes this instance and not an earlier attempt.
    validationEnabled = false;
    if (IsValidationRequested()) {
        m_ValidationLayerVersion = InstanceLayerVersion(kValidationLayer);
        if (m_ValidationLayerVersion == 0) {
            // The debug utils extension may come from the Vulkan implementation or from the layer
            // itself, so both places are searched before validation is given up. The layer and the
            // extension are enabled together or not at all.
            ORVEK_LOG_WARN(RENDER, "VulkanContext: Validation requested but %s is not installed", kValidationLayer);
        } else if (!HasInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME, nullptr) &&
                   !HasInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME, kValidationLayer)) {
            ORVEK_LOG_WARN(RENDER, "VulkanContext: Validation requested but %s is missing",
                           VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        } else {
            layers.push_back(kValidationLayer);
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            validationEnabled = true;
        }
    }

    VkApplicationInfo appInfo{};
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "Orvek Engine";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "Orvek Engine";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_3;

    // Chained so that instance creation and destruction are validated too.
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = MessengerCreateInfo();
    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pNext = validationEnabled ? &messengerInfo : nullptr;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    createInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
    createInfo.ppEnabledLayerNames = layers.data();

    const VkResult result = vkCreateInstance(&createInfo, nullptr, &instance);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create Vulkan instance: %d", static_cast<int>(result));
        instance = VK_NULL_HANDLE;
        // Without an instance no validation is active, so the flag must not stay set for later
        // readers such as CreateLogicalDevice.
        validationEnabled = false;
        return false;
    }
    if (validationEnabled) {
        CreateDebugMessenger();
    }
    return true;
}

// Installs the lasting messenger. The one chained in CreateInstance only covers the creation and
// destruction of the instance, so messages from the calls in between depend on this one. A failure
// is logged and the instance stays usable.
void VulkanContext::CreateDebugMessenger()
{
    // An extension function is not exported directly by the loader, so its address is fetched
    // through the instance and can be null.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (!create) {
        ORVEK_LOG_WARN(RENDER, "VulkanContext: vkCreateDebugUtilsMessengerEXT is not available");
        return;
    }
    VkDebugUtilsMessengerCreateInfoEXT info = MessengerCreateInfo();
    const VkResult result = create(instance, &info, nullptr, &m_DebugMessenger);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_WARN(RENDER, "VulkanContext: Failed to create debug messenger: %d", static_cast<int>(result));
        m_DebugMessenger = VK_NULL_HANDLE;
        return;
    }
    ORVEK_LOG_INFO(RENDER, "VulkanContext: Validation layer enabled");
}

bool VulkanContext::IsDeviceSuitable(VkPhysicalDevice candidate)
{
    DeviceRequirements requirements;
    // The swapchain is demanded only with a window. SelectPhysicalDevice sets the same
    // requirement, so both judge a device alike.
    requirements.needsSwapchain = !headless;
    return Renderer::IsDeviceSuitable(DescribePhysicalDevice(candidate), requirements);
}

// Lists the devices, lets SelectBestDevice choose one, and stores its properties, limits, memory
// types and listed extensions in the context. Needs a valid instance.
bool VulkanContext::SelectPhysicalDevice()
{
    uint32_t count = 0;
    VkResult result = vkEnumeratePhysicalDevices(instance, &count, nullptr);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to enumerate physical devices: %d", static_cast<int>(result));
        return false;
    }
    if (count == 0) {
        ORVEK_LOG_ERROR(RENDER, "No Vulkan-compatible devices found");
        return false;
    }
    std::vector<VkPhysicalDevice> devices(count);
    result = vkEnumeratePhysicalDevices(instance, &count, devices.data());
    // VK_INCOMPLETE means that more devices exist than the first call counted. The entries that
    // were fetched are still valid, so selection continues with them.
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to enumerate physical devices (fetch): %d", static_cast<int>(result));
        return false;
    }
    devices.resize(count);

    ORVEK_LOG_INFO(RENDER, "Found %u Vulkan device(s):", count);
    std::vector<PhysicalDeviceDescription> descriptions;
    descriptions.reserve(devices.size());
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        ORVEK_LOG_INFO(RENDER, "  - %s (%s)", properties.deviceName, PhysicalDeviceTypeName(properties.deviceType));
    }
    // Descriptions are added in the same order as the devices, because the chosen index is used
    // for both lists. If index 1 wins, devices[1] and descriptions[1] are the same device.
    for (VkPhysicalDevice device : devices) {
        descriptions.push_back(DescribePhysicalDevice(device));
    }

    DeviceRequirements requirements;
    requirements.needsSwapchain = !headless;
    const int32_t chosen = SelectBestDevice(descriptions, requirements);
    // A negative index means that no device met the requirements. It has to be caught before the
    // casts to size_t below, which would turn it into a huge index.
    if (chosen < 0) {
        ORVEK_LOG_ERROR(RENDER, "No suitable Vulkan device found");
        return false;
    }
    physicalDevice = devices[static_cast<size_t>(chosen)];
    vkGetPhysicalDeviceProperties(physicalDevice, &deviceProperties);
    ORVEK_LOG_INFO(RENDER, "Selected physical device: %s", deviceProperties.deviceName);
    if (deviceProperties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
        ORVEK_LOG_WARN(RENDER, "VulkanContext: No GPU qualifies; rendering in software on %s",
                       deviceProperties.deviceName);
    }

    // The period is the number of nanoseconds per timestamp tick. At a period of 2.5, a difference
    // of 1000 ticks is 2500 ns.
    timestampPeriod = deviceProperties.limits.timestampPeriod;
    timestampValidBits = deviceProperties.limits.timestampComputeAndGraphics ? 64u : 0u;
    if (timestampPeriod > 0.0f) {
        ORVEK_LOG_INFO(RENDER, "GPU timestamp period: %.2f ns (valid bits: %u)", static_cast<double>(timestampPeriod),
                       timestampValidBits);
    } else {
        ORVEK_LOG_WARN(RENDER, "GPU does not support timestamp queries (period=0)");
    }

    // FindMemoryType searches this stored copy, so buffers can only be allocated after this point.
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);
    rtCapabilities = RTCapabilities::Query(physicalDevice);

    const std::vector<std::string>& extensions = descriptions[static_cast<size_t>(chosen)].extensions;
    // At this stage the flags only say that the extension is listed. CreateLogicalDevice later
    // clears the two generated-command flags unless the matching feature can also be used.
    supportsDeviceGeneratedCommandsEXT =
        DeviceListsExtension(extensions, VK_EXT_DEVICE_GENERATED_COMMANDS_EXTENSION_NAME);
    supportsDeviceGeneratedCommandsNV =
        DeviceListsExtension(extensions, VK_NV_DEVICE_GENERATED_COMMANDS_EXTENSION_NAME);
    supportsMeshShader = DeviceListsExtension(extensions, VK_EXT_MESH_SHADER_EXTENSION_NAME);
    if (supportsMeshShader) {
        ORVEK_LOG_INFO(RENDER, "VK_EXT_mesh_shader supported — mesh/task shaders available");
    }
    if (supportsDeviceGeneratedCommandsEXT) {
        ORVEK_LOG_INFO(RENDER, "VK_EXT_device_generated_commands supported");
    } else if (supportsDeviceGeneratedCommandsNV) {
        ORVEK_LOG_INFO(RENDER, "VK_NV_device_generated_commands supported (EXT not available)");
    } else {
        ORVEK_LOG_INFO(RENDER, "Device generated commands not supported — using multi-draw indirect");
    }
    return true;
}

// Chooses queue families, asks the device which features it has, and creates it with the supported
// subset the engine uses. The order matters: the feature query has to come before the enable
// structures are filled, and the support flags are settled along the way.
bool VulkanContext::CreateLogicalDevice()
{
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    // Takes the first family that can do graphics. The check after the loop relies on the member
    // still being UINT32_MAX when none was found.
    for (uint32_t i = 0; i < familyCount; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && families[i].queueCount > 0) {
            graphicsQueueFamily = i;
            break;
        }
    }
    if (graphicsQueueFamily == UINT32_MAX) {
        ORVEK_LOG_ERROR(RENDER, "No graphics queue family found");
        return false;
    }
    // Both start on the graphics family. The loop below moves compute away only when a separate
    // family exists, and SetPresentQueueFamily can move presentation later.
    presentQueueFamily = graphicsQueueFamily;
    computeQueueFamily = graphicsQueueFamily;
    // Looks for a family with compute but without graphics. Given family 0 with graphics and
    // compute, 1 with transfer only and 2 with compute and transfer, graphics gets 0 and compute
    // gets 2.
    for (uint32_t i = 0; i < familyCount; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) && !(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) &&
            families[i].queueCount > 0) {
            computeQueueFamily = i;
            ORVEK_LOG_INFO(RENDER, "Found dedicated compute queue family: %u", i);
            break;
        }
    }
    if (computeQueueFamily == graphicsQueueFamily) {
        ORVEK_LOG_INFO(RENDER, "No dedicated compute queue, using graphics queue family for compute");
    }

    // Each queue description stores a pointer to this value, so it has to live until
    // vkCreateDevice has returned.
    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (uint32_t family : {graphicsQueueFamily, computeQueueFamily}) {
        // A family may appear only once in the create info. With two candidates, comparing against
        // the first entry is enough to skip a duplicate.
        if (!queueInfos.empty() && queueInfos.front().queueFamilyIndex == family) {
            continue;
        }
        VkDeviceQueueCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        info.queueFamilyIndex = family;
        info.queueCount = 1;
        info.pQueuePriorities = &priority;
        queueInfos.push_back(info);
    }

    const PhysicalDeviceDescription description = DescribePhysicalDevice(physicalDevice);
    const std::vector<std::string>& available = description.extensions;
    // The instance asks for 1.3, so the device's core version is capped there.
    const uint32_t apiVersion = std::min<uint32_t>(description.apiVersion, VK_API_VERSION_1_3);

    // What the device reports; nothing below is switched on that it does not offer.
    VkPhysicalDeviceVulkan12Features supported12{};
    supported12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    VkPhysicalDeviceVulkan13Features supported13{};
    supported13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR supportedAS{};
    supportedAS.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR supportedRT{};
    supportedRT.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    VkPhysicalDeviceDeviceGeneratedCommandsFeaturesEXT supportedDgcExt{};
    supportedDgcExt.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEVICE_GENERATED_COMMANDS_FEATURES_EXT;
    VkPhysicalDeviceDeviceGeneratedCommandsFeaturesNV supportedDgcNv{};
    supportedDgcNv.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEVICE_GENERATED_COMMANDS_FEATURES_NV;
    VkPhysicalDeviceFeatures2 supported{};
    supported.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    {
        // Links the structures by keeping a pointer to the last pNext field. For a 1.3 device
        // without ray tracing or generated commands the chain is supported, supported12,
        // supported13. Structures left out stay zero, so their features read as unsupported
        // further down.
        void** tail = &supported.pNext;
        auto append = [&tail](auto& s) {
            *tail = &s;
            tail = &s.pNext;
        };
        if (apiVersion >= VK_API_VERSION_1_2)
            append(supported12);
        if (apiVersion >= VK_API_VERSION_1_3)
            append(supported13);
        if (rtCapabilities.supported) {
            append(supportedAS);
            append(supportedRT);
        }
        if (supportsDeviceGeneratedCommandsEXT)
            append(supportedDgcExt);
        if (supportsDeviceGeneratedCommandsNV)
            append(supportedDgcNv);
        vkGetPhysicalDeviceFeatures2(physicalDevice, &supported);
    }

    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    const VkPhysicalDeviceFeatures& core = supported.features;
    // Copies only the core features the engine uses. Asking for a feature the device lacks would
    // make vkCreateDevice fail, so each is set to what was reported.
    features.features.fillModeNonSolid = core.fillModeNonSolid;
    features.features.wideLines = core.wideLines;
    features.features.multiDrawIndirect = core.multiDrawIndirect;
    features.features.drawIndirectFirstInstance = core.drawIndirectFirstInstance;
    features.features.samplerAnisotropy = core.samplerAnisotropy;
    features.features.independentBlend = core.independentBlend;
    features.features.dualSrcBlend = core.dualSrcBlend;
    supportsDualSrcBlend = core.dualSrcBlend == VK_TRUE;
    // The test switch hides the feature from both the flag and the enabled set, so the device
    // behaves as if it did not have it.
    supportsImageCubeArray = core.imageCubeArray == VK_TRUE && !s_WithholdImageCubeArray.load();
    features.features.imageCubeArray = supportsImageCubeArray ? VK_TRUE : VK_FALSE;
    supportsFillModeNonSolid = core.fillModeNonSolid == VK_TRUE;
    supportsSamplerAnisotropy = core.samplerAnisotropy == VK_TRUE;

    // Device extensions: swapchain, ray tracing, then the optional ones.
    std::vector<const char*> extensions;
    // Without a window there is no surface extension, which the swapchain extension needs.
    if (!headless) {
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    }
    if (rtCapabilities.supported) {
        size_t added = 0;
        for (const char* name : RTCapabilities::Get()) {
            // SPIR-V 1.4 and float controls are core from 1.2; enable them only where they are listed.
            if (DeviceListsExtension(available, name)) {
                extensions.push_back(name);
                ++added;
            }
        }
        ORVEK_LOG_INFO(RENDER, "Enabling %zu ray tracing device extensions", added);
    }

    // Holds the 1.2 features to enable, each copied from the query. On a device below 1.2 the
    // query was not chained, so these are all zero.
    VkPhysicalDeviceVulkan12Features enabled12{};
    enabled12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    enabled12.shaderSampledImageArrayNonUniformIndexing = supported12.shaderSampledImageArrayNonUniformIndexing;
    enabled12.descriptorBindingSampledImageUpdateAfterBind = supported12.descriptorBindingSampledImageUpdateAfterBind;
    enabled12.descriptorBindingPartiallyBound = supported12.descriptorBindingPartiallyBound;
    enabled12.descriptorBindingVariableDescriptorCount = supported12.descriptorBindingVariableDescriptorCount;
    enabled12.runtimeDescriptorArray = supported12.runtimeDescriptorArray;
    enabled12.drawIndirectCount = supported12.drawIndirectCount;
    enabled12.timelineSemaphore = supported12.timelineSemaphore;
    // True only when all five features are present; a device lacking one of them counts as having
    // no descriptor indexing.
    supportsDescriptorIndexing =
        supported12.shaderSampledImageArrayNonUniformIndexing &&
        supported12.descriptorBindingSampledImageUpdateAfterBind && supported12.descriptorBindingPartiallyBound &&
        supported12.descriptorBindingVariableDescriptorCount && supported12.runtimeDescriptorArray;
    supportsDrawIndirectCount = supported12.drawIndirectCount == VK_TRUE;
    supportsTimelineSemaphore = supported12.timelineSemaphore == VK_TRUE;

    // The EXT device-generated commands need buffer device addresses and maintenance5 (core only from 1.4).
    bool useDgcExt = supportsDeviceGeneratedCommandsEXT && supportedDgcExt.deviceGeneratedCommands &&
                     supported12.bufferDeviceAddress &&
                     (description.apiVersion >= VK_API_VERSION_1_4 ||
                      DeviceListsExtension(available, VK_KHR_MAINTENANCE_5_EXTENSION_NAME));
    // The NV variant is a fallback, chosen only when the EXT one is not, so at most one of the two
    // is enabled.
    bool useDgcNv = !useDgcExt && supportsDeviceGeneratedCommandsNV && supportedDgcNv.deviceGeneratedCommands;
    // Packed version numbers put major, minor and patch in descending bits, so they compare as
    // plain integers. A layer at 1.3.280 is below the 1.3.296 limit and turns the extension off,
    // while one at 1.4.300 keeps it.
    if (useDgcExt && validationEnabled && m_ValidationLayerVersion < kDeviceGeneratedCommandsEXTHeader) {
        // The layer would reject the extension's feature structure as unknown and could not check its use.
        ORVEK_LOG_INFO(RENDER, "VulkanContext: VK_EXT_device_generated_commands left off while validating "
                               "(the validation layer predates it)");
        useDgcExt = false;
        // Evaluated again because useDgcNv was computed as false while the EXT variant was still
        // selected.
        useDgcNv = supportsDeviceGeneratedCommandsNV && supportedDgcNv.deviceGeneratedCommands;
    } else if (supportsDeviceGeneratedCommandsEXT && !useDgcExt) {
        ORVEK_LOG_INFO(RENDER, "VulkanContext: VK_EXT_device_generated_commands lacks what it needs; left off");
    }
    // From here on the flags mean enabled on this device, no longer merely listed by it.
    supportsDeviceGeneratedCommandsEXT = useDgcExt;
    supportsDeviceGeneratedCommandsNV = useDgcNv;
    if (useDgcExt) {
        // A device that qualified through its 1.4 version may not list this extension, and naming
        // an unlisted one would make device creation fail.
        if (DeviceListsExtension(available, VK_KHR_MAINTENANCE_5_EXTENSION_NAME)) {
            extensions.push_back(VK_KHR_MAINTENANCE_5_EXTENSION_NAME);
        }
        extensions.push_back(VK_EXT_DEVICE_GENERATED_COMMANDS_EXTENSION_NAME);
        ORVEK_LOG_INFO(RENDER, "Enabling VK_EXT_device_generated_commands extension");
    } else if (useDgcNv) {
        extensions.push_back(VK_NV_DEVICE_GENERATED_COMMANDS_EXTENSION_NAME);
        ORVEK_LOG_INFO(RENDER, "Enabling VK_NV_device_generated_commands extension");
    }
    if (supportsMeshShader) {
        extensions.push_back(VK_EXT_MESH_SHADER_EXTENSION_NAME);
        ORVEK_LOG_INFO(RENDER, "Enabling VK_EXT_mesh_shader extension");
    }

    // Buffer addresses are switched on only for their two users, ray tracing and the EXT generated
    // commands. A device that offers them but has neither ends with supportsBufferDeviceAddress
    // false.
    const bool wantAddresses = rtCapabilities.supported || useDgcExt;
    enabled12.bufferDeviceAddress = wantAddresses ? supported12.bufferDeviceAddress : VK_FALSE;
    supportsBufferDeviceAddress = enabled12.bufferDeviceAddress == VK_TRUE;

    VkPhysicalDeviceVulkan13Features enabled13{};
    enabled13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    enabled13.dynamicRendering = supported13.dynamicRendering;
    // Compute shaders built for Vulkan 1.3 declare their workgroup size with LocalSizeId, which needs it.
    enabled13.maintenance4 = supported13.maintenance4;
    // Stays false below 1.3, because supported13 was not chained to the query and is still zero.
    supportsDynamicRendering = supported13.dynamicRendering == VK_TRUE;

    // The extension structures are filled in regardless, but have an effect only when the block
    // below links them into the chain.
    VkPhysicalDeviceAccelerationStructureFeaturesKHR enabledAS{};
    enabledAS.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    enabledAS.accelerationStructure = VK_TRUE;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR enabledRT{};
    enabledRT.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    enabledRT.rayTracingPipeline = VK_TRUE;
    VkPhysicalDeviceDeviceGeneratedCommandsFeaturesEXT enabledDgcExt{};
    enabledDgcExt.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEVICE_GENERATED_COMMANDS_FEATURES_EXT;
    enabledDgcExt.deviceGeneratedCommands = VK_TRUE;
    VkPhysicalDeviceDeviceGeneratedCommandsFeaturesNV enabledDgcNv{};
    enabledDgcNv.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEVICE_GENERATED_COMMANDS_FEATURES_NV;
    enabledDgcNv.deviceGeneratedCommands = VK_TRUE;
    {
        // Uses the same version and ray tracing conditions as the query chain, so a structure the
        // device does not know is not passed to it. The structures are locals and have to stay
        // alive until vkCreateDevice returns.
        void** tail = &features.pNext;
        auto append = [&tail](auto& s) {
            *tail = &s;
            tail = &s.pNext;
        };
        if (apiVersion >= VK_API_VERSION_1_2)
            append(enabled12);
        if (apiVersion >= VK_API_VERSION_1_3)
            append(enabled13);
        if (rtCapabilities.supported) {
            append(enabledAS);
            append(enabledRT);
        }
        if (useDgcExt)
            append(enabledDgcExt);
        else if (useDgcNv)
            append(enabledDgcNv);
    }
    // Below 1.2 the enabled12 structure is not in the chain, so nothing it describes may be
    // reported as available.
    if (apiVersion < VK_API_VERSION_1_2) {
        supportsDescriptorIndexing = supportsDrawIndirectCount = supportsTimelineSemaphore = false;
        supportsBufferDeviceAddress = false;
    }

    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // The core features travel inside the chained VkPhysicalDeviceFeatures2. Vulkan then requires
    // pEnabledFeatures to be null.
    createInfo.pNext = &features;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    createInfo.pEnabledFeatures = nullptr;

    const VkResult result = vkCreateDevice(physicalDevice, &createInfo, nullptr, &device);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create logical device: %d", static_cast<int>(result));
        device = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Fetches queue 0 of each family, the one queue that was requested from it. Without a separate
// compute family, graphicsQueue and computeQueue are the same queue, and submissions to it must be
// synchronized as one.
bool VulkanContext::CreateQueues()
{
    vkGetDeviceQueue(device, graphicsQueueFamily, 0, &graphicsQueue);
    if (graphicsQueue == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Graphics queue is null after vkGetDeviceQueue");
        return false;
    }
    // Presentation starts on the graphics queue. A family set before this point is overwritten, so
    // SetPresentQueueFamily belongs after Initialize.
    presentQueue = graphicsQueue;
    presentQueueFamily = graphicsQueueFamily;
    vkGetDeviceQueue(device, computeQueueFamily, 0, &computeQueue);
    if (computeQueue == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Compute queue is null after vkGetDeviceQueue");
        return false;
    }
    return true;
}

// Waits for the device, then destroys device, messenger and instance in that order, since each
// depends on the ones after it. Objects made from the device must already be gone. Handles are
// nulled as they are released, so a second call does nothing.
void VulkanContext::Shutdown()
{
    if (device != VK_NULL_HANDLE) {
        const VkResult result = vkDeviceWaitIdle(device);
        // A failed wait, for example after a lost device, is only logged; the teardown goes on
        // regardless.
        if (result != VK_SUCCESS) {
            ORVEK_LOG_WARN(RENDER, "vkDeviceWaitIdle failed during shutdown: %d", static_cast<int>(result));
        }
        vkDestroyDevice(device, nullptr);
        device = VK_NULL_HANDLE;
    }
    graphicsQueue = presentQueue = computeQueue = VK_NULL_HANDLE;
    if (instance != VK_NULL_HANDLE) {
        // The messenger belongs to the instance and its destroy function is looked up through it,
        // so this has to happen before vkDestroyInstance.
        if (m_DebugMessenger != VK_NULL_HANDLE) {
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) {
                destroy(instance, m_DebugMessenger, nullptr);
            }
            m_DebugMessenger = VK_NULL_HANDLE;
        }
        vkDestroyInstance(instance, nullptr);
        instance = VK_NULL_HANDLE;
    }
    physicalDevice = VK_NULL_HANDLE;
    // Dropped so that a later WaitIdle does not call into an owner that may be gone. With the
    // device null as well, WaitIdle then does nothing.
    waitIdleCallback = nullptr;
}

// Returns the first memory type that is allowed by typeBits and has all the requested properties,
// or UINT32_MAX, which callers must check. With typeBits 0b1010 only types 1 and 3 are considered,
// and type 3 is returned if type 1 lacks one of the properties.
uint32_t VulkanContext::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags properties) const
{
    for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i) {
        // The comparison with properties demands every requested bit. Testing for non-zero would
        // accept host-visible memory that is not coherent.
        if ((typeBits & (1u << i)) && (memoryProperties.memoryTypes[i].propertyFlags & properties) == properties) {
            return i;
        }
    }
    ORVEK_LOG_ERROR(RENDER, "Failed to find suitable memory type");
    return UINT32_MAX;
}

// Returns the first family that can present to the surface, or -1 when there is none or a handle
// is null. The result may be a family without a queue on this device, which SetPresentQueueFamily
// refuses.
int32_t VulkanContext::FindPresentQueueFamily(VkSurfaceKHR surface) const
{
    if (physicalDevice == VK_NULL_HANDLE || surface == VK_NULL_HANDLE) {
        return -1;
    }
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    // The device has queues only of the graphics and compute families, so those are asked first.
    std::vector<uint32_t> order;
    // Builds the search order without duplicates. With graphics 0, compute 2 and three families it
    // becomes 0, 2, 1. The range test also skips a family that was never chosen and still holds
    // UINT32_MAX.
    for (uint32_t family : {graphicsQueueFamily, computeQueueFamily}) {
        if (family < familyCount && std::find(order.begin(), order.end(), family) == order.end()) {
            order.push_back(family);
        }
    }
    for (uint32_t i = 0; i < familyCount; ++i) {
        if (std::find(order.begin(), order.end(), i) == order.end()) {
            order.push_back(i);
        }
    }
    for (uint32_t i : order) {
        VkBool32 canPresent = VK_FALSE;
        const VkResult result = vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, i, surface, &canPresent);
        if (result != VK_SUCCESS) {
            ORVEK_LOG_WARN(RENDER, "vkGetPhysicalDeviceSurfaceSupportKHR failed for family %u: %d", i,
                           static_cast<int>(result));
            // A failed query rules out only this family; the others are still tried.
            continue;
        }
        if (canPresent) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Switches presentation to the graphics or compute family and leaves everything unchanged for any
// other.
void VulkanContext::SetPresentQueueFamily(uint32_t family)
{
    if (family != graphicsQueueFamily && family != computeQueueFamily) {
        // Queues were requested for those two families only; any other has no queue to fetch.
        ORVEK_LOG_ERROR(RENDER, "VulkanContext: Present family %u has no queue on the device", family);
        return;
    }
    presentQueueFamily = family;
    // Without a device only the family number is stored, and the queue handle is not touched.
    if (device != VK_NULL_HANDLE) {
        vkGetDeviceQueue(device, family, 0, &presentQueue);
    }
}

// Returns the highest sample count usable for color and depth attachments alike, or 1 when there
// is no device or no multisampling.
int32_t VulkanContext::GetMaxUsableSampleCount() const
{
    if (physicalDevice == VK_NULL_HANDLE) {
        return 1;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // Only counts present in both masks remain. Color support for 1, 2, 4 and 8 samples is 15 and
    // depth support for 1, 2 and 4 is 7; together they give 7, so the loop returns 4.
    const VkSampleCountFlags counts =
        properties.limits.framebufferColorSampleCounts & properties.limits.framebufferDepthSampleCounts;
    for (int32_t samples : {64, 32, 16, 8, 4, 2}) {
        // The Vulkan flag for a sample count has the same numeric value as the count, which makes
        // the cast a valid bit test.
        if (counts & static_cast<VkSampleCountFlags>(samples)) {
            return samples;
        }
    }
    return 1;
}

void VulkanContext::SetDeviceWaitIdleCallback(std::function<void()> callback)
{
    waitIdleCallback = std::move(callback);
}

// An installed callback replaces the direct wait completely, so it has to do the waiting itself.
// It must not call WaitIdle, which would run the callback again without end.
void VulkanContext::WaitIdle()
{
    if (waitIdleCallback) {
        waitIdleCallback();
    } else if (device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device);
    }
}

} // namespace Orvek::Renderer
