#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanContext;
class VulkanRenderer;

/// An off-screen BGRA8 colour and D32 depth target with its own render pass, a post-process pass over the
/// colour image, a sampler, and a read-back of the colour image as RGBA bytes.
class RenderTarget {
public:
    /// Publishes the colour image in a bindless table; returns its handle (0 for none).
    using RegisterTextureFn = std::function<uint64_t(VkSampler, VkImageView, VkImageLayout)>;
    using ReleaseTextureFn = std::function<void(uint64_t)>;

    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    /// Creates images, passes, framebuffers and sampler; what was made before a failure stays until Destroy.
    bool Create(VulkanRenderer* renderer, uint32_t width, uint32_t height);
    /// Discards the colour contents, begins the target's pass and sets viewport and scissor.
    void Begin(VkCommandBuffer commandBuffer);
    /// Ends the pass and leaves the colour image readable by fragment shaders.
    void End(VkCommandBuffer commandBuffer);
    /// The colour image as width x height RGBA bytes, rows top to bottom; empty on failure.
    /// The GPU must have finished writing it (End was recorded and the frame completed).
    std::vector<uint8_t> CaptureToPixels();
    /// Waits for the GPU and releases everything; the target can be created again.
    void Destroy();

    /// Set before Create to publish the colour image; both may stay empty.
    RegisterTextureFn registerTexture;
    ReleaseTextureFn releaseTexture;

    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    VkFramebuffer GetFramebuffer() const { return framebuffer; }
    VkRenderPass GetRenderPass() const { return renderPass; }
    VkRenderPass GetPostProcessRenderPass() const { return postProcessRenderPass; }
    VkFramebuffer GetPostProcessFramebuffer() const { return postProcessFramebuffer; }
    VkImageView GetColorImageView() const { return colorImageView; }
    VkSampler GetSampler() const { return sampler.GetSampler(); }
    uint64_t GetBindlessHandle() const { return bindlessHandle; }

private:
    bool CreateImages();
    bool CreateRenderPass();
    bool CreateFramebuffer();
    bool CreatePPRenderPass();
    bool CreatePPFramebuffer();
    bool CreateSampler();
    bool CreateImage(VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect, const char* name,
                     VkImage& outImage, VkDeviceMemory& outMemory, VkImageView& outView);

    VulkanRenderer* renderer = nullptr;
    VulkanContext* context = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    VkImage colorImage = VK_NULL_HANDLE;
    VkDeviceMemory colorMemory = VK_NULL_HANDLE;
    VkImageView colorImageView = VK_NULL_HANDLE;
    VkImage depthImage = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory = VK_NULL_HANDLE;
    VkImageView depthImageView = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkRenderPass postProcessRenderPass = VK_NULL_HANDLE;
    VkFramebuffer postProcessFramebuffer = VK_NULL_HANDLE;
    VulkanSampler sampler;
    uint64_t bindlessHandle = 0;
};

} // namespace Orvek::Renderer
