#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Renderer {

/// What device selection needs to know of one physical device, so the choice can be made (and tested)
/// without a driver.
struct PhysicalDeviceDescription {
    std::string name;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    uint32_t apiVersion = 0;                 ///< VK_MAKE_API_VERSION of the device
    std::vector<std::string> extensions;     ///< device extension names
    std::vector<VkQueueFlags> queueFamilies; ///< flags of each queue family, in index order
    bool rayTracingSupported = false;        ///< RTCapabilities::supported for this device
};

/// What the renderer needs of any device it runs on.
struct DeviceRequirements {
    bool needsSwapchain = true;                      ///< false for headless contexts (no window)
    uint32_t minimumApiVersion = VK_API_VERSION_1_2; ///< indirect-count draws and timeline semaphores are core
};

/// Device-type text used in the device list of the log.
const char* PhysicalDeviceTypeName(VkPhysicalDeviceType type);

/// Whether the renderer can run on the device at all (extensions, API version, a graphics queue, type).
/// CPU devices qualify, but only ever win when nothing else does.
bool IsDeviceSuitable(const PhysicalDeviceDescription& device, const DeviceRequirements& requirements);

/// Score of a suitable device: discrete 10000, integrated 100, other GPUs 0, +1000 with ray tracing;
/// CPU devices score below every GPU.
int32_t ScorePhysicalDevice(const PhysicalDeviceDescription& device);

/// Index of the chosen device: the first with the strictly highest score among suitable ones; -1 if none.
int32_t SelectBestDevice(const std::vector<PhysicalDeviceDescription>& devices, const DeviceRequirements& requirements);

/// Reads the description of a real device from the driver.
PhysicalDeviceDescription DescribePhysicalDevice(VkPhysicalDevice physicalDevice);

} // namespace Orvek::Renderer
