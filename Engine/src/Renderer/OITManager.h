#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanContext;
class VulkanPipeline;

/// Weighted blended order-independent transparency: an accumulation and a revealage target of one size, the
/// transparent pass and framebuffer that write both, and a full-screen composite that resolves them over a
/// scene pass. Transparent geometry adds colour x alpha (and alpha) into the accumulation target with
/// one/one blending and multiplies the revealage by 1 - alpha (zero/one-minus-source); the composite then
/// blends the average colour over the scene with 1 - revealage as coverage.
class OITManager {
public:
    static constexpr VkFormat kAccumulationFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    static constexpr VkFormat kRevealageFormat = VK_FORMAT_R8_UNORM;

    /// The composite shaders are built into the program.
    OITManager();
    ~OITManager();
    OITManager(const OITManager&) = delete;
    OITManager& operator=(const OITManager&) = delete;

    /// Makes the targets, the transparent pass and framebuffer, the composite set and (when compositePass is
    /// given) the composite pipeline for subpass 0 of compositePass, which has compositeColorAttachments colour
    /// attachments (the first blended, a second one left unwritten) of compositeSamples samples. False (and
    /// nothing kept) when the targets, pass or framebuffer fail; a missing composite is only a warning.
    bool Initialize(VulkanContext* context, uint32_t width, uint32_t height, VkRenderPass compositePass,
                    uint32_t compositeColorAttachments = 1,
                    VkSampleCountFlagBits compositeSamples = VK_SAMPLE_COUNT_1_BIT);
    /// Releases everything once; the device must not be using it.
    void Shutdown();
    /// Builds the composite pipeline again for a replaced scene pass (an MSAA change); false (logged) on failure.
    bool RebuildCompositePipeline(VkRenderPass compositePass, uint32_t colorAttachments, VkSampleCountFlagBits samples);

    /// Before the transparent pass: both targets become colour attachments (their old contents dropped).
    void TransitionForTransparentPass(VkCommandBuffer commandBuffer) const;
    /// After the transparent pass: both targets become readable by the composite's fragment shader.
    void TransitionForComposite(VkCommandBuffer commandBuffer) const;
    /// Inside the scene pass: binds the composite pipeline and set, sets the viewport to the targets' size and
    /// draws the one full-screen triangle. Nothing without a composite pipeline.
    void RecordComposite(VkCommandBuffer commandBuffer) const;

    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    VkImage GetAccumulationImage() const { return m_Accumulation.GetImage(); }
    VkImage GetRevealageImage() const { return m_Revealage.GetImage(); }
    VkImageView GetAccumulationView() const { return m_Accumulation.GetView(); }
    VkImageView GetRevealageView() const { return m_Revealage.GetView(); }
    VkRenderPass GetTransparentRenderPass() const { return m_TransparentPass.Get(); }
    VkFramebuffer GetTransparentFramebuffer() const { return m_Framebuffer.Get(); }
    VkDescriptorSet GetCompositeDescriptorSet() const { return m_CompositeSet; }
    /// The composite pipeline; null when none was built.
    const VulkanPipeline* GetCompositePipeline() const { return m_CompositePipeline.get(); }

private:
    bool CreateOITTextures(uint32_t width, uint32_t height);
    bool CreateTransparentRenderPass();
    bool CreateTransparentFramebuffer();
    bool CreateCompositeDescriptorSets();
    bool CreateCompositePipeline(VkRenderPass renderPass);
    void DestroyCompositeResources();
    void DestroyOITTextures();
    /// Makes one target and counts its memory.
    bool CreateTarget(VulkanImage& image, VkFormat format, uint32_t width, uint32_t height);

    VulkanContext* m_Context = nullptr;
    VulkanImage m_Accumulation;
    VulkanImage m_Revealage;
    VulkanOwned<VkRenderPass> m_TransparentPass;
    VulkanOwned<VkFramebuffer> m_Framebuffer;
    std::unique_ptr<VulkanPipeline> m_CompositePipeline;
    VulkanOwned<VkDescriptorSetLayout> m_CompositeSetLayout;
    VulkanOwned<VkDescriptorPool> m_CompositePool;
    VkDescriptorSet m_CompositeSet = VK_NULL_HANDLE; ///< freed with the pool
    VulkanSampler m_CompositeSampler;
    VkRenderPass m_CompositePass = VK_NULL_HANDLE; ///< not owned
    uint32_t m_CompositeColorAttachments = 1;
    VkSampleCountFlagBits m_CompositeSamples = VK_SAMPLE_COUNT_1_BIT;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint64_t m_CountedBytes = 0; ///< the targets' memory added to the context's allocated bytes
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
