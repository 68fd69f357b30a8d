#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Renderer/RayTracing/RTCapabilities.h"

namespace Orvek::Renderer {

/// Title of the message boxes that say why the renderer could not start.
inline constexpr const char* kStartupErrorTitle = "QELT - Startup Error";

/// Instance, chosen device, logical device, queues and what the rest of the renderer needs to know of the
/// device. One per renderer; every GPU object keeps a non-owning pointer to it and reads its fields directly.
class VulkanContext {
public:
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    VkQueue presentQueue = VK_NULL_HANDLE; ///< equals graphicsQueue unless SetPresentQueueFamily chose another
    VkQueue computeQueue = VK_NULL_HANDLE; ///< equals graphicsQueue without a dedicated compute family
    uint32_t graphicsQueueFamily = UINT32_MAX;
    uint32_t presentQueueFamily = UINT32_MAX;
    uint32_t computeQueueFamily = UINT32_MAX;
    std::atomic<uint64_t> allocatedBytes{0}; ///< device memory currently held by buffers
    std::function<void()> waitIdleCallback;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    VkPhysicalDeviceProperties deviceProperties{}; ///< of the chosen device (name, vendor id, limits)
    RTCapabilities rtCapabilities{};
    float timestampPeriod = 0.0f; ///< nanoseconds per tick; 0 means no timestamp queries
    uint32_t timestampValidBits = 0;
    bool supportsDeviceGeneratedCommandsEXT = false;
    bool supportsDeviceGeneratedCommandsNV = false;
    bool supportsMeshShader = false;

    // Optional features, each enabled on the device only when it reports it.
    bool supportsDrawIndirectCount = false; ///< vkCmdDrawIndexedIndirectCount may be recorded
    bool supportsTimelineSemaphore = false;
    bool supportsBufferDeviceAddress = false; ///< buffers may use VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT
    bool supportsDynamicRendering = false;
    bool supportsSamplerAnisotropy = false;
    bool supportsFillModeNonSolid = false;
    bool supportsDualSrcBlend = false;       ///< blend factors may take a second fragment output
    bool supportsImageCubeArray = false;     ///< cube-array views (the point lights' shadow maps) are enabled
    bool supportsDescriptorIndexing = false; ///< the bindless descriptor-indexing set is enabled

    /// Set before Initialize: no window, so no window-library instance extensions and no swapchain.
    bool headless = false;
    /// Whether the validation layer and its messenger were installed (ORVEK_VULKAN_VALIDATION=1).
    bool validationEnabled = false;

    VulkanContext() = default;
    ~VulkanContext();
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;

    /// Creates instance, device and queues; on failure it has logged (and for start-up failures shown a box).
    /// The caller then calls Shutdown.
    bool Initialize();
    /// Waits for the device, destroys device and instance; safe on a partly initialised context.
    void Shutdown();

    /// Index of the first memory type in typeBits with all the properties, or UINT32_MAX (logged).
    uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags properties) const;
    /// First queue family that can present to the surface, or -1.
    int32_t FindPresentQueueFamily(VkSurfaceKHR surface) const;
    /// Makes family the present family and fetches its queue 0.
    void SetPresentQueueFamily(uint32_t family);
    /// Highest sample count usable for both colour and depth (1 without a device).
    int32_t GetMaxUsableSampleCount() const;
    /// Replaces the wait-idle callback; an empty one clears it.
    void SetDeviceWaitIdleCallback(std::function<void()> callback);
    /// Runs the wait-idle callback, or a device wait-idle when none is installed.
    void WaitIdle();

    /// Validation errors counted in this process (0 when validation is off).
    static uint64_t GetValidationErrorCount();

    /// Whether the environment asks for the validation layer.
    static bool IsValidationRequested();
    /// Contexts initialised while set make their device without cube-array images, as on a device that lacks
    /// them (tests of that path on a device that has them).
    static void WithholdImageCubeArrayForTesting(bool withheld);

private:
    bool CreateInstance();
    std::vector<const char*> GetRequiredExtensions();
    bool SelectPhysicalDevice();
    bool IsDeviceSuitable(VkPhysicalDevice candidate);
    bool CreateLogicalDevice();
    bool CreateQueues();
    void CreateDebugMessenger();

    VkDebugUtilsMessengerEXT m_DebugMessenger = VK_NULL_HANDLE;
    uint32_t m_ValidationLayerVersion = 0;
};

} // namespace Orvek::Renderer
