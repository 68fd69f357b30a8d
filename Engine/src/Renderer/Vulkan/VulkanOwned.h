#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <utility>
#include <vector>

namespace Orvek::Renderer {

class VulkanContext;
class VulkanImage;
class VulkanSampler;

/// The destroy (or free) call of each handle type an owner may hold; nothing for a null handle or device.
void DestroyVulkanObject(VkDevice device, VkImage handle);
void DestroyVulkanObject(VkDevice device, VkImageView handle);
void DestroyVulkanObject(VkDevice device, VkDeviceMemory handle);
void DestroyVulkanObject(VkDevice device, VkBuffer handle);
void DestroyVulkanObject(VkDevice device, VkSampler handle);
void DestroyVulkanObject(VkDevice device, VkFramebuffer handle);
void DestroyVulkanObject(VkDevice device, VkRenderPass handle);
void DestroyVulkanObject(VkDevice device, VkPipeline handle);
void DestroyVulkanObject(VkDevice device, VkPipelineLayout handle);
void DestroyVulkanObject(VkDevice device, VkDescriptorSetLayout handle);
void DestroyVulkanObject(VkDevice device, VkDescriptorPool handle);
void DestroyVulkanObject(VkDevice device, VkShaderModule handle);
void DestroyVulkanObject(VkDevice device, VkCommandPool handle);
void DestroyVulkanObject(VkDevice device, VkQueryPool handle);

/// The context's device, or null without a context.
VkDevice DeviceOf(const VulkanContext* context);
/// The context's wait-idle (its callback when installed); nothing without a device.
void WaitContextIdle(VulkanContext* context);

/// Owns one Vulkan object of a context's device and destroys it exactly once: on Reset, when the owner goes, or
/// through ReleaseAfterIdle. Destroying does not wait for the device; whoever resets makes sure no frame in
/// flight still reads the object (ReleaseAfterIdle waits first).
template <class Handle>
class VulkanOwned {
public:
    VulkanOwned() = default;
    VulkanOwned(VulkanContext* context, Handle handle) : m_Context(context), m_Handle(handle) {}
    ~VulkanOwned() { Reset(); }
    VulkanOwned(const VulkanOwned&) = delete;
    VulkanOwned& operator=(const VulkanOwned&) = delete;
    VulkanOwned(VulkanOwned&& other) noexcept
        : m_Context(other.m_Context), m_Handle(std::exchange(other.m_Handle, VK_NULL_HANDLE))
    {
    }
    VulkanOwned& operator=(VulkanOwned&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_Context = other.m_Context;
            m_Handle = std::exchange(other.m_Handle, VK_NULL_HANDLE);
        }
        return *this;
    }

    Handle Get() const { return m_Handle; }
    explicit operator bool() const { return m_Handle != VK_NULL_HANDLE; }

    /// Destroys the object held, if any, and holds handle instead.
    void Reset(VulkanContext* context, Handle handle)
    {
        Reset();
        m_Context = context;
        m_Handle = handle;
    }
    void Reset()
    {
        const Handle handle = std::exchange(m_Handle, VK_NULL_HANDLE);
        if (handle != VK_NULL_HANDLE) {
            DestroyVulkanObject(DeviceOf(m_Context), handle);
        }
    }

private:
    VulkanContext* m_Context = nullptr;
    Handle m_Handle = VK_NULL_HANDLE;
};

namespace OwnedDetail {
bool Holds(const VulkanImage& image);
bool Holds(const VulkanSampler& sampler);
void Drop(VulkanImage& image);
void Drop(VulkanSampler& sampler);
template <class Handle>
bool Holds(const VulkanOwned<Handle>& owned)
{
    return static_cast<bool>(owned);
}
template <class Owned, size_t N>
bool Holds(const std::array<Owned, N>& all)
{
    for (const Owned& owned : all) {
        if (Holds(owned)) {
            return true;
        }
    }
    return false;
}
template <class Owned>
bool Holds(const std::vector<Owned>& all)
{
    for (const Owned& owned : all) {
        if (Holds(owned)) {
            return true;
        }
    }
    return false;
}
template <class Handle>
void Drop(VulkanOwned<Handle>& owned)
{
    owned.Reset();
}
template <class Owned, size_t N>
void Drop(std::array<Owned, N>& all)
{
    for (Owned& owned : all) {
        Drop(owned);
    }
}
template <class Owned>
void Drop(std::vector<Owned>& all)
{
    for (Owned& owned : all) {
        Drop(owned);
    }
    all.clear();
}
} // namespace OwnedDetail

/// When any of the owners (or arrays and vectors of them, images, samplers) holds an object: waits for the context
/// once, then destroys them in the order given. Nothing waits when all are empty.
template <class... Owned>
void ReleaseAfterIdle(VulkanContext* context, Owned&... owned)
{
    if ((OwnedDetail::Holds(owned) || ...)) {
        WaitContextIdle(context);
    }
    (OwnedDetail::Drop(owned), ...);
}

} // namespace Orvek::Renderer
