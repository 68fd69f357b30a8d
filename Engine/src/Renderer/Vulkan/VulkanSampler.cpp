/*
 * Creates and destroys a Vulkan sampler from a plain description, fitting the requested anisotropy
 * to the device. Both Create overloads release the earlier sampler before making the new one, and
 * the one taking a context stores it and hands over to the other. The handle and the context
 * pointer belong together: destruction goes through the device of the stored context, so that
 * context must outlive the sampler.
 */
#include "Renderer/Vulkan/VulkanSampler.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

VulkanSampler::VulkanSampler(VulkanContext* context) : m_Context(context) {}

VulkanSampler::~VulkanSampler() { Destroy(); }

bool VulkanSampler::Create(VulkanContext* context, const SamplerDesc& desc)
{
    // The old sampler has to go before m_Context changes, because it must be destroyed on the
    // device that made it. The second Destroy, in the other overload, then finds a null handle.
    Destroy();
    m_Context = context;
    return Create(desc);
}

// Returns false without a log entry when there is no context or device; a failed Vulkan call is
// logged and leaves a null handle.
bool VulkanSampler::Create(const SamplerDesc& desc)
{
    Destroy();
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return false;
    }
    VkPhysicalDeviceFeatures features{};
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceFeatures(m_Context->physicalDevice, &features);
    vkGetPhysicalDeviceProperties(m_Context->physicalDevice, &properties);

    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = desc.magFilter;
    info.minFilter = desc.minFilter;
    info.mipmapMode = desc.mipmapMode;
    info.addressModeU = desc.addressModeU;
    info.addressModeV = desc.addressModeV;
    info.addressModeW = desc.addressModeW;
    info.mipLodBias = desc.mipLodBias;
    info.compareEnable = desc.compareEnable ? VK_TRUE : VK_FALSE;
    info.compareOp = desc.compareOp;
    info.minLod = desc.minLod;
    info.maxLod = desc.maxLod;
    info.borderColor = desc.borderColor;
    info.unnormalizedCoordinates = desc.unnormalizedCoordinates ? VK_TRUE : VK_FALSE;
    // The feature must also have been enabled on the device, not only be offered by it.
    const bool anisotropy = desc.anisotropyEnable && features.samplerAnisotropy && m_Context->supportsSamplerAnisotropy;
    info.anisotropyEnable = anisotropy ? VK_TRUE : VK_FALSE;
    // The smaller of the device limit and the request wins: a limit of 8 and a request for 16 give
    // 8.0. With anisotropy off the value is 1.0.
    info.maxAnisotropy = anisotropy ? std::min(properties.limits.maxSamplerAnisotropy, desc.maxAnisotropy) : 1.0f;

    const VkResult result = vkCreateSampler(m_Context->device, &info, nullptr, &m_Sampler);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create sampler: %d", static_cast<int>(result));
        m_Sampler = VK_NULL_HANDLE;
        return false;
    }
    // Taken from what went into info after creation succeeded, so the getters report the granted
    // values, not the requested ones.
    m_AnisotropyEnabled = anisotropy;
    m_EffectiveAnisotropy = info.maxAnisotropy;
    ORVEK_LOG_DEBUG(RENDER, "Created sampler (anisotropy: %s, max: %.1f)", anisotropy ? "enabled" : "disabled",
                    static_cast<double>(info.maxAnisotropy));
    return true;
}

void VulkanSampler::Destroy()
{
    if (m_Sampler != VK_NULL_HANDLE && m_Context && m_Context->device != VK_NULL_HANDLE) {
        vkDestroySampler(m_Context->device, m_Sampler, nullptr);
    }
    m_Sampler = VK_NULL_HANDLE;
}

} // namespace Orvek::Renderer
