#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Orvek::Renderer {
class VulkanContext;
}

namespace Orvek::Testing {

/// A small render pass with its own colour (R8G8B8A8 UNORM) and optional depth and second colour
/// (R16G16 float) attachments, for drawing in tests without a window.
class OffscreenTarget {
public:
    struct Options {
        uint32_t width = 16;
        uint32_t height = 16;
        uint32_t colorAttachments = 1; ///< 0, 1 or 2
        bool depth = true;
    };

    OffscreenTarget(Renderer::VulkanContext* context, const Options& options);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool IsValid() const { return m_RenderPass != VK_NULL_HANDLE && m_Framebuffer != VK_NULL_HANDLE; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }

    /// Records record(commandBuffer) inside the render pass (cleared to transparent black), submits and waits.
    bool Draw(const std::function<void(VkCommandBuffer)>& record);
    /// RGBA bytes of the first colour attachment, row by row.
    std::vector<uint8_t> ReadColor();

private:
    struct Attachment {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
    };
    bool CreateAttachment(Attachment& attachment, VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect);

    Renderer::VulkanContext* m_Context;
    Options m_Options;
    std::vector<Attachment> m_Attachments;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VkFramebuffer m_Framebuffer = VK_NULL_HANDLE;
};

} // namespace Orvek::Testing
