/*
 * Copies a presented-format colour image into a CPU-mappable buffer while a frame is being
 * recorded, then later turns that buffer into RGBA8 pixels. A pending request is consumed by
 * RecordIfRequested, which adds the copy to the frame's command buffer and remembers the frame
 * index, extent and format. Take waits on that frame's fence before it maps the buffer, so the
 * command buffer has to be submitted with that fence in between. At most one capture is held at a
 * time, and taking it empties the slot.
 */
#include "Renderer/Vulkan/VulkanFrameCapture.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/ImageReadback.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

namespace Orvek::Renderer {

VulkanFrameCapture::VulkanFrameCapture() = default;

VulkanFrameCapture::~VulkanFrameCapture() = default;

// Discards a recorded capture but leaves a pending request standing, so a later frame can still
// fulfil it; Reset cancels both.
void VulkanFrameCapture::Drop() { m_Buffer.reset(); }

void VulkanFrameCapture::Reset()
{
    m_Buffer.reset();
    m_Requested = false;
}

bool VulkanFrameCapture::RecordIfRequested(VulkanContext* context, const VulkanSwapchain& swapchain,
                                           VkCommandBuffer commandBuffer, uint32_t imageIndex, uint32_t frame,
                                           const std::vector<VkFence>& fences)
{
    if (!m_Requested) {
        return false;
    }
    // Cleared before the checks below, so a request that fails is logged once and not retried on
    // every following frame.
    m_Requested = false;
    if (!swapchain.SupportsReadBack()) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: swapchain images cannot be read back (no transfer-source usage)");
        return false;
    }
    const VkFormat format = swapchain.imageFormat;
    if (!IsRGBA8Convertible(format)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: cannot capture swapchain format %d", static_cast<int>(format));
        return false;
    }
    // m_Frame still names the old capture's frame here, because it is overwritten only after the
    // new copy has been recorded.
    if (m_Buffer) {
        // The capture being replaced may still be copied by the other frame in flight.
        vkWaitForFences(context->device, 1, &fences[m_Frame], VK_TRUE, UINT64_MAX);
        m_Buffer.reset();
    }
    const VkExtent2D extent = swapchain.extent;
    auto buffer = std::make_unique<VulkanBuffer>(context);
    // Four bytes per texel without row padding: 1920 x 1080 needs 8,294,400 bytes. Widening the
    // width first keeps the product in 64 bits.
    if (!buffer->Create(uint64_t(extent.width) * extent.height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: failed to create the frame capture buffer");
        return false;
    }

    // The main pass has ended: the image is in the present layout with its colour writes done.
    VkImage image = swapchain.images[imageIndex];
    RecordColorImageBarrier(commandBuffer, image, 0, 1, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                            VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
    RecordImageToBufferCopy(commandBuffer, image, extent, buffer->GetBuffer());
    // Present waits on the frame's semaphore, so only the layout change has to follow the copy.
    RecordColorImageBarrier(commandBuffer, image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                            VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);

    // Stored only once the copy is recorded. Extent and format are kept with the buffer so that
    // Take describes the captured image even if the swapchain has changed since.
    m_Buffer = std::move(buffer);
    m_Extent = extent;
    m_Format = format;
    m_Frame = frame;
    return true;
}

std::vector<uint8_t> VulkanFrameCapture::Take(VkDevice device, const VulkanSwapchain* swapchain,
                                              const std::vector<VkFence>& fences, uint32_t& width, uint32_t& height)
{
    // Zeroed first so that every failure returns an empty vector together with a 0 x 0 size.
    width = 0;
    height = 0;
    if (!m_Buffer) {
        // A request still set means RecordIfRequested has not run since it was made.
        if (m_Requested) {
            ORVEK_LOG_WARN(RENDER, "VulkanRenderer: frame capture requested but no frame has ended since");
        } else if (swapchain != nullptr && !swapchain->SupportsReadBack()) {
            ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: swapchain images cannot be read back (no transfer-source usage)");
        } else {
            ORVEK_LOG_WARN(RENDER, "VulkanRenderer: no frame capture was recorded");
        }
        return {};
    }
    // Taken or failed, the capture is gone after this call.
    const std::unique_ptr<VulkanBuffer> buffer = std::move(m_Buffer);
    const VkResult waited = vkWaitForFences(device, 1, &fences[m_Frame], VK_TRUE, UINT64_MAX);
    if (waited != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: waiting for the captured frame failed: %d", static_cast<int>(waited));
        return {};
    }
    const auto* texels = static_cast<const uint8_t*>(buffer->Map());
    if (texels == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: cannot map the frame capture buffer");
        return {};
    }
    // The count is in texels, not bytes: 2,073,600 for 1920 x 1080. The result owns its memory, so
    // the buffer can be unmapped before the result is checked.
    std::vector<uint8_t> pixels = ConvertToRGBA8(texels, size_t(m_Extent.width) * m_Extent.height, m_Format);
    buffer->Unmap();
    if (pixels.empty()) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: cannot convert swapchain format %d", static_cast<int>(m_Format));
        return {};
    }
    width = m_Extent.width;
    height = m_Extent.height;
    return pixels;
}

} // namespace Orvek::Renderer
