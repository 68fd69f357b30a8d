/*
 * Builds the images, render passes and depth clears that Vulkan render targets need. An attachment
 * goes through a fixed chain of image, memory, binding and view, where each step needs the one
 * before, and a failure at any step unwinds what exists so far. The remaining helpers fill in
 * Vulkan structures from their arguments and keep no state, so the caller owns every handle that
 * comes back and must destroy it.
 */
#include "Renderer/Vulkan/VulkanAttachments.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

bool CreateAttachmentImage(VulkanContext* context, const AttachmentSpec& desc, VkImage& image, VkDeviceMemory& memory,
                           VkImageView& view)
{
    // Nulled before the first Vulkan call because release() reads both handles to decide what
    // there is to undo. The image needs no such reset: vkCreateImage sets it, or the failure
    // branch nulls it.
    memory = VK_NULL_HANDLE;
    view = VK_NULL_HANDLE;
    VkDevice device = context->device;
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = desc.format;
    imageInfo.extent = {desc.extent.width, desc.extent.height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = desc.samples;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = desc.usage;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult result = vkCreateImage(device, &imageInfo, nullptr, &image);
    if (result != VK_SUCCESS) {
        image = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, desc.messages->createImage, desc.name, static_cast<int>(result));
        return false;
    }
    // Undoes the steps in reverse: the view refers to the image, so it goes first. It destroys the
    // image without a check, so it may be called only once vkCreateImage has succeeded.
    auto release = [&]() {
        if (view != VK_NULL_HANDLE) {
            vkDestroyImageView(device, view, nullptr);
            view = VK_NULL_HANDLE;
        }
        if (memory != VK_NULL_HANDLE) {
            vkFreeMemory(device, memory, nullptr);
            memory = VK_NULL_HANDLE;
        }
        vkDestroyImage(device, image, nullptr);
        image = VK_NULL_HANDLE;
    };

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, image, &requirements);
    const uint32_t memoryType =
        context->FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // UINT32_MAX means that no memory type is both allowed by the image's type bits and
    // device-local.
    if (memoryType == UINT32_MAX) {
        ORVEK_LOG_ERROR(RENDER, desc.messages->noMemoryType, desc.name);
        release();
        return false;
    }
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = memoryType;
    result = vkAllocateMemory(device, &allocInfo, nullptr, &memory);
    if (result != VK_SUCCESS) {
        // Nulled before release(), which would otherwise pass a handle from a failed allocation to
        // vkFreeMemory.
        memory = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, desc.messages->allocate, desc.name, static_cast<int>(result));
        release();
        return false;
    }
    result = vkBindImageMemory(device, image, memory, 0);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, desc.messages->bind, desc.name, static_cast<int>(result));
        release();
        return false;
    }
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = desc.format;
    // Mip level 0 and array layer 0, one of each, matching the single level and layer the image
    // was created with.
    viewInfo.subresourceRange = {desc.aspect, 0, 1, 0, 1};
    result = vkCreateImageView(device, &viewInfo, nullptr, &view);
    if (result != VK_SUCCESS) {
        view = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, desc.messages->createView, desc.name, static_cast<int>(result));
        release();
        return false;
    }
    return true;
}

VkAttachmentDescription DescribeAttachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load,
                                           VkAttachmentStoreOp store, VkImageLayout finalLayout,
                                           VkImageLayout initialLayout)
{
    VkAttachmentDescription description{};
    description.format = format;
    description.samples = samples;
    description.loadOp = load;
    description.storeOp = store;
    description.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    description.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    description.initialLayout = initialLayout;
    description.finalLayout = finalLayout;
    return description;
}

VkSubpassDependency ColorDepthWriteDependency()
{
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    // The same two stages stand on both sides, so colour output and early depth tests of this pass
    // wait for those of earlier work.
    dependency.srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.dstStageMask = dependency.srcStageMask;
    // No earlier writes are named, so this orders the stages without making earlier results
    // available to the pass.
    dependency.srcAccessMask = 0;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    return dependency;
}

VkResult CreateSingleSubpassRenderPass(VkDevice device, const VkAttachmentDescription* attachments,
                                       uint32_t attachmentCount, const VkSubpassDescription& subpass,
                                       const VkSubpassDependency* dependency, VkRenderPass& outPass)
{
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = attachmentCount;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    // A null dependency gives a count of 0, and Vulkan then does not read the pointer.
    info.dependencyCount = dependency != nullptr ? 1 : 0;
    info.pDependencies = dependency;
    const VkResult result = vkCreateRenderPass(device, &info, nullptr, &outPass);
    if (result != VK_SUCCESS) {
        outPass = VK_NULL_HANDLE;
    }
    return result;
}

void ClearDepthArea(VkCommandBuffer commandBuffer, const VkRect2D& rect)
{
    VkClearAttachment clear{};
    clear.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    // Only the depth aspect is selected above, so the stencil value 0 has no effect.
    clear.clearValue.depthStencil = {1.0f, 0};
    // The clear covers one array layer, starting at layer 0.
    const VkClearRect area{rect, 0, 1};
    vkCmdClearAttachments(commandBuffer, 1, &clear, 1, &area);
}

} // namespace Orvek::Renderer
