#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvek::Renderer {
class RenderCamera;
class VulkanBuffer;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

/// What one view of one frame is recorded with: the render system makes one for the whole screen, each
/// split-screen viewport and each off-screen target, and every pass that records into the view reads its
/// frame state from it alone.
struct RenderFrameContext {
    using BufferList = std::vector<std::unique_ptr<Renderer::VulkanBuffer>>;

    uint32_t frameIndex = 0;                        ///< frame in flight
    uint32_t setIndex = 0;                          ///< into the sets and buffers below (frame, or slot + frame x 4)
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE; ///< the frame's graphics command buffer, inside the view's pass
    const std::vector<VkDescriptorSet>* descriptorSets = nullptr; ///< per-frame or off-screen main sets
    const BufferList* uniformBuffers = nullptr;                   ///< camera records, parallel to the sets
    const BufferList* lightingBuffers = nullptr;                  ///< lighting records, parallel to the sets
    Renderer::RenderCamera* camera = nullptr;                     ///< not owned; null draws nothing camera-bound
    VkViewport viewport{};
    VkRect2D scissor{};
    bool offscreen = false; ///< a split-screen view or a render target (off-screen set slot)
    bool target = false;    ///< an off-screen render target: its own pipelines, no sprite textures

    /// The view's main set, or null when it has none.
    VkDescriptorSet ActiveSet() const
    {
        return descriptorSets != nullptr && setIndex < descriptorSets->size() ? (*descriptorSets)[setIndex]
                                                                              : VK_NULL_HANDLE;
    }
    /// The view's camera or lighting buffer; null when absent.
    Renderer::VulkanBuffer* UniformBuffer() const { return At(uniformBuffers); }
    Renderer::VulkanBuffer* LightingBuffer() const { return At(lightingBuffers); }

private:
    Renderer::VulkanBuffer* At(const BufferList* list) const
    {
        return list != nullptr && setIndex < list->size() ? (*list)[setIndex].get() : nullptr;
    }
};

} // namespace Orvek::ECS
