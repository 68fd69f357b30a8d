#pragma once

#include <vulkan/vulkan.h>

namespace Orvek::Renderer {

class VulkanContext;

/// How a sampler filters and addresses; the defaults give nearest filtering with repeat.
struct SamplerDesc {
    VkFilter magFilter = VK_FILTER_NEAREST;
    VkFilter minFilter = VK_FILTER_NEAREST;
    VkSamplerAddressMode addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    VkSamplerAddressMode addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    VkSamplerAddressMode addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    bool anisotropyEnable = false; ///< only honoured when the device has samplerAnisotropy
    float maxAnisotropy = 16.0f;   ///< upper bound asked for; the device limit may lower it
    VkBorderColor borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    bool unnormalizedCoordinates = false;
    bool compareEnable = false;
    VkCompareOp compareOp = VK_COMPARE_OP_ALWAYS;
    VkSamplerMipmapMode mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    float mipLodBias = 0.0f;
    float minLod = 0.0f;
    float maxLod = 1000.0f;
};

/// The sampler of render targets and intermediate images: linear filtering, clamped to the edge, one level.
struct ClampedLinearSamplerDesc : SamplerDesc {
    ClampedLinearSamplerDesc()
    {
        magFilter = VK_FILTER_LINEAR;
        minFilter = VK_FILTER_LINEAR;
        mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
        addressModeU = addressModeV = addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        maxLod = 0.0f;
    }
};

/// Owns one VkSampler made from a SamplerDesc.
class VulkanSampler {
public:
    /// context may be given later, to Create.
    explicit VulkanSampler(VulkanContext* context = nullptr);
    ~VulkanSampler();
    VulkanSampler(const VulkanSampler&) = delete;
    VulkanSampler& operator=(const VulkanSampler&) = delete;

    /// Creates the sampler, destroying an earlier one first; anisotropy is clamped to what the device offers.
    bool Create(const SamplerDesc& desc);
    /// The same on context, which the sampler keeps from then on.
    bool Create(VulkanContext* context, const SamplerDesc& desc);
    /// Destroys the sampler (no GPU wait); harmless when there is none.
    void Destroy();

    VkSampler GetSampler() const { return m_Sampler; }
    /// The anisotropy the sampler was made with (1.0 when off).
    float GetEffectiveAnisotropy() const { return m_EffectiveAnisotropy; }
    bool IsAnisotropyEnabled() const { return m_AnisotropyEnabled; }

private:
    VulkanContext* m_Context;
    VkSampler m_Sampler = VK_NULL_HANDLE;
    float m_EffectiveAnisotropy = 1.0f;
    bool m_AnisotropyEnabled = false;
};

} // namespace Orvek::Renderer
