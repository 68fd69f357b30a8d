/*
 * Chooses a GPU in two stages: unsuitable devices are filtered out, then the remaining ones are
 * ranked by a score. Filtering and ranking work on plain descriptions and make no Vulkan calls;
 * DescribePhysicalDevice is the step that queries the driver and fills such a description.
 */
#include "Renderer/Vulkan/DeviceSelection.h"

#include <algorithm>
#include <climits>

#include "Renderer/RayTracing/RTCapabilities.h"

namespace Orvek::Renderer {

namespace {
// Below every GPU score even with the ray-tracing bonus, so a CPU device only wins when it is alone.
constexpr int32_t kCpuBaseScore = -100000;
} // namespace

const char* PhysicalDeviceTypeName(VkPhysicalDeviceType type)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return "Integrated GPU";
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return "Discrete GPU";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return "Virtual GPU";
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return "CPU";
    default: return "Unknown";
    }
}

// Checks hard requirements, each of which rejects the device on its own; ray tracing is not among
// them and affects just the score.
bool IsDeviceSuitable(const PhysicalDeviceDescription& device, const DeviceRequirements& requirements)
{
    // An empty list is also what DescribePhysicalDevice leaves when the extension query fails.
    if (device.extensions.empty()) {
        return false;
    }
    if (requirements.needsSwapchain && std::find(device.extensions.begin(), device.extensions.end(),
                                                 VK_KHR_SWAPCHAIN_EXTENSION_NAME) == device.extensions.end()) {
        return false;
    }
    // Vulkan packs versions with the major part in the higher bits, so a plain integer comparison
    // orders them.
    if (device.apiVersion < requirements.minimumApiVersion) {
        return false;
    }
    // The logical device needs a graphics family; a device without one would fail later, after being chosen.
    const bool hasGraphics = std::any_of(device.queueFamilies.begin(), device.queueFamilies.end(),
                                         [](VkQueueFlags flags) { return (flags & VK_QUEUE_GRAPHICS_BIT) != 0; });
    if (!hasGraphics) {
        return false;
    }
    // Virtual GPUs and devices of other types are refused even when they meet everything above.
    return device.type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ||
           device.type == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU || device.type == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

// The device type outweighs the ray-tracing bonus: a discrete GPU without it scores 10000, an
// integrated one with it 1100, and a CPU with it -99000.
int32_t ScorePhysicalDevice(const PhysicalDeviceDescription& device)
{
    int32_t score = 0;
    switch (device.type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: score = 10000; break;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: score = 100; break;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: score = kCpuBaseScore; break;
    default: score = 0; break;
    }
    if (device.rayTracingSupported) {
        score += 1000;
    }
    return score;
}

// Returns an index into the given list, or -1 when it is empty or nothing in it is suitable.
int32_t SelectBestDevice(const std::vector<PhysicalDeviceDescription>& devices, const DeviceRequirements& requirements)
{
    int32_t best = -1;
    int32_t bestScore = INT32_MIN;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (!IsDeviceSuitable(devices[i], requirements)) {
            continue;
        }
        const int32_t score = ScorePhysicalDevice(devices[i]);
        // The strict comparison keeps the earlier device on a tie: scores 10000, 11000 and 11000
        // select index 1.
        if (best < 0 || score > bestScore) {
            best = static_cast<int32_t>(i);
            bestScore = score;
        }
    }
    return best;
}

PhysicalDeviceDescription DescribePhysicalDevice(VkPhysicalDevice physicalDevice)
{
    PhysicalDeviceDescription description;
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    description.name = properties.deviceName;
    description.type = properties.deviceType;
    description.apiVersion = properties.apiVersion;

    uint32_t count = 0;
    if (vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr) == VK_SUCCESS && count > 0) {
        std::vector<VkExtensionProperties> extensions(count);
        if (vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, extensions.data()) == VK_SUCCESS) {
            // The second call may report fewer entries than the first, so the unused tail is
            // dropped.
            extensions.resize(count);
            for (const VkExtensionProperties& e : extensions) {
                description.extensions.emplace_back(e.extensionName);
            }
        }
    }

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    for (const VkQueueFamilyProperties& family : families) {
        // A family without queues is recorded as 0 rather than skipped, which keeps positions
        // equal to Vulkan's family indices and makes the graphics test fail for it.
        description.queueFamilies.push_back(family.queueCount > 0 ? family.queueFlags : 0);
    }
    description.rayTracingSupported = RTCapabilities::Query(physicalDevice).supported;
    return description;
}

} // namespace Orvek::Renderer
