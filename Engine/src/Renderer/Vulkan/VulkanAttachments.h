#pragma once

#include <vulkan/vulkan.h>

namespace Orvek::Renderer {

class VulkanContext;

/// printf formats for the failures of one attachment image; each takes the attachment's name (%s) and,
/// except noMemoryType, the VkResult (%d).
struct AttachmentMessages {
    const char* createImage;
    const char* noMemoryType;
    const char* allocate;
    const char* bind;
    const char* createView;
};

/// One single-level 2D attachment image in device-local memory.
struct AttachmentSpec {
    VkExtent2D extent;
    VkFormat format;
    VkSampleCountFlagBits samples;
    VkImageUsageFlags usage;
    VkImageAspectFlags aspect;
    const char* name;
    const AttachmentMessages* messages;
};

/// Creates image, memory and view; on failure logs, releases everything it made and leaves the handles null.
bool CreateAttachmentImage(VulkanContext* context, const AttachmentSpec& desc, VkImage& outImage,
                           VkDeviceMemory& outMemory, VkImageView& outView);

/// An attachment of a render pass without stencil.
VkAttachmentDescription DescribeAttachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load,
                                           VkAttachmentStoreOp store, VkImageLayout finalLayout,
                                           VkImageLayout initialLayout = VK_IMAGE_LAYOUT_UNDEFINED);

/// Orders subpass 0's colour and depth writes after earlier work on the same attachments.
VkSubpassDependency ColorDepthWriteDependency();

/// A render pass of one subpass over attachmentCount attachments; dependency may be null. outPass is null
/// unless the result is VK_SUCCESS.
VkResult CreateSingleSubpassRenderPass(VkDevice device, const VkAttachmentDescription* attachments,
                                       uint32_t attachmentCount, const VkSubpassDescription& subpass,
                                       const VkSubpassDependency* dependency, VkRenderPass& outPass);

/// Clears the depth of the current subpass's depth attachment to 1 over rect, inside a render pass.
void ClearDepthArea(VkCommandBuffer commandBuffer, const VkRect2D& rect);

} // namespace Orvek::Renderer
