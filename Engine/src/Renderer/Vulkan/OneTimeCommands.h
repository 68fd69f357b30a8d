#pragma once

#include <vulkan/vulkan.h>

namespace Orvek::Renderer {

class VulkanContext;

/// A transient command pool and one primary command buffer on the graphics queue, for uploads and
/// read-backs that must finish before the caller goes on.
class OneTimeCommands {
public:
    explicit OneTimeCommands(VulkanContext* context);
    /// Destroys the pool (and its command buffer) if Submit was not reached.
    ~OneTimeCommands();
    OneTimeCommands(const OneTimeCommands&) = delete;
    OneTimeCommands& operator=(const OneTimeCommands&) = delete;

    /// Creates pool and buffer and begins recording; what names the caller in failure lines.
    bool Begin(const char* what);
    /// Ends, submits to the graphics queue and waits for it to go idle.
    bool SubmitAndWait();

    VkCommandBuffer GetCommandBuffer() const { return m_CommandBuffer; }

private:
    VulkanContext* m_Context;
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkCommandBuffer m_CommandBuffer = VK_NULL_HANDLE;
    const char* m_What = "";
};

} // namespace Orvek::Renderer
