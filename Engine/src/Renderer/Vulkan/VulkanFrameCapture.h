#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;
class VulkanSwapchain;

/// Copies a presented swapchain image into a host-visible buffer and hands it out as RGBA bytes. The
/// renderer records the copy at the end of a frame and the fence of that frame covers it.
class VulkanFrameCapture {
public:
    VulkanFrameCapture();
    ~VulkanFrameCapture();
    VulkanFrameCapture(const VulkanFrameCapture&) = delete;
    VulkanFrameCapture& operator=(const VulkanFrameCapture&) = delete;

    /// The next frame that ends records a capture; a capture not yet taken is replaced.
    void Request() { m_Requested = true; }
    bool IsRequested() const { return m_Requested; }
    /// Records the copy of the acquired image when one was requested and clears the request; false (logged
    /// when a copy was asked for) when nothing was recorded. fences are the renderer's frame fences.
    bool RecordIfRequested(VulkanContext* context, const VulkanSwapchain& swapchain, VkCommandBuffer commandBuffer,
                           uint32_t imageIndex, uint32_t frame, const std::vector<VkFence>& fences);
    /// Forgets a capture whose copy never reaches the GPU.
    void Drop();
    /// Drops the capture and the request (shut-down).
    void Reset();
    /// The captured frame as width x height R,G,B,A bytes, rows top to bottom; waits for its frame and
    /// releases the capture. Empty (logged) when no capture was recorded or on failure, size then 0 x 0.
    std::vector<uint8_t> Take(VkDevice device, const VulkanSwapchain* swapchain, const std::vector<VkFence>& fences,
                              uint32_t& width, uint32_t& height);

private:
    bool m_Requested = false;
    std::unique_ptr<VulkanBuffer> m_Buffer; ///< host-visible copy of a submitted frame, until taken
    VkExtent2D m_Extent{0, 0};
    VkFormat m_Format = VK_FORMAT_UNDEFINED;
    uint32_t m_Frame = 0; ///< frame in flight whose fence covers the copy
};

} // namespace Orvek::Renderer
