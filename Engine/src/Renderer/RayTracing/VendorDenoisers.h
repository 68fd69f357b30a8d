#pragma once

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Renderer/RayTracing/IDenoiser.h"

namespace Orvek::Renderer {

class VulkanContext;

/// An image a vendor denoiser would read or write, by its view.
struct RegisteredDenoiseImage {
    VkImage image = VK_NULL_HANDLE;
    uint32_t format = 0; ///< VkFormat
};

/// Stands in for a denoiser built on Intel Open Image Denoise, which this build does not have: Initialize says
/// so and fails, everything else does nothing.
class OIDNDenoiser : public IDenoiser {
public:
    explicit OIDNDenoiser(VulkanContext* context) : m_Context(context) {}
    ~OIDNDenoiser() override { Shutdown(); }

    bool Initialize(uint32_t width, uint32_t height) override;
    void Resize(uint32_t /*width*/, uint32_t /*height*/) override {}
    void DenoiseVisibility(VkCommandBuffer, const RTSampledView&, const RTSampledView&, const RTSampledView&,
                           const RTSampledView&, VkImageView) override
    {
    }
    void DenoiseRadiance(VkCommandBuffer, const RTSampledView&, const RTSampledView&, const RTSampledView&,
                         const RTSampledView&, VkImageView) override
    {
    }
    void ResetHistory() override {}
    void Shutdown() override;

    /// Keeps image under view, replacing an earlier entry; a null view is ignored.
    void RegisterImage(VkImageView view, VkImage image, VkFormat format);
    /// The setting taken as unsigned and kept at most 2.
    void SetQuality(int32_t quality) { m_Quality = std::min(static_cast<uint32_t>(quality), 2u); }
    uint32_t GetQuality() const { return m_Quality; }
    size_t GetRegisteredCount() const { return m_Images.size(); }

private:
    std::unordered_map<VkImageView, RegisteredDenoiseImage> m_Images;
    [[maybe_unused]] VulkanContext* m_Context; ///< what a back-end would run on
    uint32_t m_Quality = 1;
    std::vector<float> m_Colour;
    std::vector<float> m_Albedo;
    std::vector<float> m_Normal;
    bool m_Initialized = false;
};

/// Stands in for a denoiser built on NVIDIA OptiX, which this build does not have: Initialize says so and fails.
class OptiXDenoiser : public IDenoiser {
public:
    explicit OptiXDenoiser(VulkanContext* context) : m_Context(context) {}
    ~OptiXDenoiser() override { Shutdown(); }

    bool Initialize(uint32_t width, uint32_t height) override;
    void Resize(uint32_t width, uint32_t height) override;
    void DenoiseVisibility(VkCommandBuffer, const RTSampledView&, const RTSampledView&, const RTSampledView&,
                           const RTSampledView&, VkImageView) override
    {
    }
    void DenoiseRadiance(VkCommandBuffer, const RTSampledView&, const RTSampledView&, const RTSampledView&,
                         const RTSampledView&, VkImageView) override
    {
    }
    void ResetHistory() override { m_HistoryFrames = 0; }
    void Shutdown() override { m_Initialized = false; }

    void RegisterImage(VkImageView view, VkImage image, VkFormat format);
    size_t GetRegisteredCount() const { return m_Images.size(); }

private:
    std::unordered_map<VkImageView, RegisteredDenoiseImage> m_Images;
    [[maybe_unused]] VulkanContext* m_Context; ///< what a back-end would run on
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    bool m_Initialized = false;
    uint32_t m_HistoryFrames = 0;
};

} // namespace Orvek::Renderer
