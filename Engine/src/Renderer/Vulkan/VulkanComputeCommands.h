#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Orvek::Renderer {

class VulkanContext;

/// One compute command buffer per frame in flight on a dedicated compute queue, with the semaphore the
/// frame's graphics submission waits on. Without a dedicated queue nothing is made and every call is a no-op.
class VulkanComputeCommands {
public:
    /// Makes the pool, buffers and semaphores (logged); false when there is no dedicated queue or on failure.
    bool Create(VulkanContext* context, uint32_t framesInFlight);
    void Destroy(VkDevice device);
    bool IsAvailable() const { return m_Pool != VK_NULL_HANDLE; }

    /// Resets and begins the frame's buffer; false without one.
    bool Begin(uint32_t frame);
    /// The frame's buffer, or null.
    VkCommandBuffer Get(uint32_t frame) const;
    /// Ends the frame's buffer when it is being recorded.
    void End(uint32_t frame);
    /// Submits the frame's buffer, signalling its finished semaphore; VK_SUCCESS without a buffer is
    /// never returned (VK_NOT_READY then). The caller marks a submission that went through.
    VkResult Submit(VkQueue queue, uint32_t frame) const;
    void MarkSubmitted() { m_Submitted = true; }
    /// The frame's finished semaphore when compute work was submitted since the last call, else null.
    VkSemaphore TakeFinishedSemaphore(uint32_t frame);
    /// Forgets a submission the frame's graphics work will not wait on (abandoned frame).
    void ForgetSubmission() { m_Submitted = false; }

private:
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> m_Buffers;
    std::vector<VkSemaphore> m_FinishedSemaphores;
    std::vector<VkSemaphore> m_GraphicsToComputeSemaphores;
    bool m_Recording = false;
    bool m_Submitted = false;
};

} // namespace Orvek::Renderer
