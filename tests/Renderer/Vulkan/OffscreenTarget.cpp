/*
 * Builds an off-screen render target for tests, lets a caller draw into it and copies the first
 * colour image back as bytes. The constructor creates the images, render pass and framebuffer;
 * Draw wraps the caller's commands in that pass and waits for the GPU. m_Attachments holds the
 * colour images first and the depth image last, an order that the pass, the framebuffer and the
 * clear values all rely on. Draw has to succeed before ReadColor, because the pass leaves the
 * image in the layout that the copy names.
 */
#include "OffscreenTarget.h"

#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanAttachments.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Testing {

namespace {
// ReadColor counts on four bytes per pixel, so a format of another size would need its arithmetic
// changed too. UNORM stores shader output without sRGB encoding.
constexpr VkFormat kColorFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat kSecondFormat = VK_FORMAT_R16G16_SFLOAT;
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
constexpr Renderer::AttachmentMessages kMessages{
    "Failed to create %s image: %d", "No memory type for %s image", "Failed to allocate %s image memory: %d",
    "Failed to bind %s image memory: %d", "Failed to create %s image view: %d"};
} // namespace

OffscreenTarget::OffscreenTarget(Renderer::VulkanContext* context, const Options& options)
    : m_Context(context), m_Options(options)
{
    std::vector<VkAttachmentDescription> descriptions;
    std::vector<VkAttachmentReference> colorRefs;
    VkAttachmentReference depthRef{};
    for (uint32_t i = 0; i < options.colorAttachments; ++i) {
        const VkFormat format = i == 0 ? kColorFormat : kSecondFormat;
        // The entry joins the list before its handles are made, so the destructor also finds what
        // a failed creation left behind.
        m_Attachments.emplace_back();
        if (!CreateAttachment(m_Attachments.back(), format,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                              VK_IMAGE_ASPECT_COLOR_BIT)) {
            // The constructor returns no status: it stops at the first failure and the destructor
            // releases what was made.
            return;
        }
        // Ending the pass moves the image to the transfer-source layout, so ReadColor needs no
        // layout barrier of its own.
        descriptions.push_back(Renderer::DescribeAttachment(format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                                            VK_ATTACHMENT_STORE_OP_STORE,
                                                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
        // i is also the index into descriptions, because the colour attachments are added before
        // depth.
        colorRefs.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    if (options.depth) {
        m_Attachments.emplace_back();
        if (!CreateAttachment(m_Attachments.back(), kDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                              VK_IMAGE_ASPECT_DEPTH_BIT)) {
            return;
        }
        // Depth serves only within one pass: it is cleared on load and its contents are not kept
        // afterwards.
        descriptions.push_back(Renderer::DescribeAttachment(
            kDepthFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL));
        // Depth was added last, so with two colour attachments its index is 3 - 1 = 2.
        depthRef = {static_cast<uint32_t>(descriptions.size() - 1), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorRefs.size());
    // With no colour attachments the pass can still be depth only, and the pointer is then null.
    subpass.pColorAttachments = colorRefs.empty() ? nullptr : colorRefs.data();
    subpass.pDepthStencilAttachment = options.depth ? &depthRef : nullptr;

    if (Renderer::CreateSingleSubpassRenderPass(context->device, descriptions.data(),
                                                static_cast<uint32_t>(descriptions.size()), subpass, nullptr,
                                                m_RenderPass) != VK_SUCCESS) {
        return;
    }
    std::vector<VkImageView> views;
    // The views must follow the order of descriptions, since the framebuffer matches them to the
    // pass by position.
    for (const Attachment& a : m_Attachments) {
        views.push_back(a.view);
    }
    VkFramebufferCreateInfo fb{};
    fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fb.renderPass = m_RenderPass;
    fb.attachmentCount = static_cast<uint32_t>(views.size());
    fb.pAttachments = views.data();
    fb.width = options.width;
    fb.height = options.height;
    fb.layers = 1;
    if (vkCreateFramebuffer(context->device, &fb, nullptr, &m_Framebuffer) != VK_SUCCESS) {
        // The handle's value after a failed call is not to be relied on, so it is set to null for
        // the destructor to skip.
        m_Framebuffer = VK_NULL_HANDLE;
    }
}

OffscreenTarget::~OffscreenTarget()
{
    VkDevice device = m_Context->device;
    // Vulkan forbids destroying objects that submitted work still uses.
    vkDeviceWaitIdle(device);
    // What refers to others goes first: the framebuffer before the pass and the views, then each
    // view before its image and each image before its memory.
    if (m_Framebuffer)
        vkDestroyFramebuffer(device, m_Framebuffer, nullptr);
    if (m_RenderPass)
        vkDestroyRenderPass(device, m_RenderPass, nullptr);
    for (Attachment& a : m_Attachments) {
        if (a.view)
            vkDestroyImageView(device, a.view, nullptr);
        if (a.image)
            vkDestroyImage(device, a.image, nullptr);
        if (a.memory)
            vkFreeMemory(device, a.memory, nullptr);
    }
}

bool OffscreenTarget::CreateAttachment(Attachment& attachment, VkFormat format, VkImageUsageFlags usage,
                                       VkImageAspectFlags aspect)
{
    const Renderer::AttachmentSpec desc{
        {m_Options.width, m_Options.height}, format, VK_SAMPLE_COUNT_1_BIT, usage, aspect, "test", &kMessages};
    return Renderer::CreateAttachmentImage(m_Context, desc, attachment.image, attachment.memory, attachment.view);
}

bool OffscreenTarget::Draw(const std::function<void(VkCommandBuffer)>& record)
{
    Renderer::OneTimeCommands commands(m_Context);
    if (!commands.Begin("test draw")) {
        return false;
    }
    // One clear value per attachment, matched by position.
    std::vector<VkClearValue> clears(m_Attachments.size());
    for (size_t i = 0; i < clears.size(); ++i) {
        clears[i].color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    }
    if (m_Options.depth) {
        // VkClearValue is a union, so this replaces the colour written to the last entry, which is
        // the depth image. 1.0 is the far end, so nearer fragments pass a less-than test.
        clears.back().depthStencil = {1.0f, 0};
    }
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = m_RenderPass;
    begin.framebuffer = m_Framebuffer;
    begin.renderArea = {{0, 0}, {m_Options.width, m_Options.height}};
    begin.clearValueCount = static_cast<uint32_t>(clears.size());
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(commands.GetCommandBuffer(), &begin, VK_SUBPASS_CONTENTS_INLINE);
    // The callback runs with the pass open, so it may bind and draw but must not begin or end a
    // pass itself.
    record(commands.GetCommandBuffer());
    vkCmdEndRenderPass(commands.GetCommandBuffer());
    // The wait means that what the callback's commands used is free again once this returns true.
    return commands.SubmitAndWait();
}

std::vector<uint8_t> OffscreenTarget::ReadColor()
{
    std::vector<uint8_t> pixels;
    if (m_Options.colorAttachments == 0) {
        return pixels;
    }
    // Widened before multiplying, so a large target does not overflow 32 bits; a 64 x 32 target
    // gives 8192 bytes.
    const uint64_t size = static_cast<uint64_t>(m_Options.width) * m_Options.height * 4;
    // Declared before the commands, so the buffer outlives the object that recorded a copy into
    // it.
    Renderer::VulkanBuffer readback(m_Context);
    if (!readback.Create(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        return pixels;
    }
    Renderer::OneTimeCommands commands(m_Context);
    if (!commands.Begin("test read-back")) {
        return pixels;
    }
    // The zeroed row length and image height mean tightly packed rows, which fits a size of width
    // x height x 4.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {m_Options.width, m_Options.height, 1};
    vkCmdCopyImageToBuffer(commands.GetCommandBuffer(), m_Attachments[0].image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           readback.GetBuffer(), 1, &region);
    if (!commands.SubmitAndWait()) {
        return pixels;
    }
    // Resized only after the copy has finished, so each earlier failure returns an empty vector.
    pixels.resize(size);
    readback.ReadData(pixels.data(), size, 0);
    return pixels;
}

} // namespace Orvek::Testing
