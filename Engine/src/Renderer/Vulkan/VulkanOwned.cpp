/*
 * Supplies the non-template half of the owning handles: one destroy overload per Vulkan handle
 * type, and the helpers that need the full context, image and sampler types. The header's
 * templates reach these by overload resolution, so ReleaseAfterIdle can ask each owner whether it
 * holds something, wait once, and then drop them all.
 */
#include "Renderer/Vulkan/VulkanOwned.h"

#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

// The handle type alone selects the Vulkan call. The device check matters because DeviceOf yields
// null for an owner without a context.
#define ORVEK_DESTROY_VULKAN_OBJECT_(Type, call)                    \
    void DestroyVulkanObject(VkDevice device, Type handle)          \
    {                                                               \
        if (device != VK_NULL_HANDLE && handle != VK_NULL_HANDLE) { \
            call(device, handle, nullptr);                          \
        }                                                           \
    }

ORVEK_DESTROY_VULKAN_OBJECT_(VkImage, vkDestroyImage)
ORVEK_DESTROY_VULKAN_OBJECT_(VkImageView, vkDestroyImageView)
ORVEK_DESTROY_VULKAN_OBJECT_(VkDeviceMemory, vkFreeMemory)
ORVEK_DESTROY_VULKAN_OBJECT_(VkBuffer, vkDestroyBuffer)
ORVEK_DESTROY_VULKAN_OBJECT_(VkSampler, vkDestroySampler)
ORVEK_DESTROY_VULKAN_OBJECT_(VkFramebuffer, vkDestroyFramebuffer)
ORVEK_DESTROY_VULKAN_OBJECT_(VkRenderPass, vkDestroyRenderPass)
ORVEK_DESTROY_VULKAN_OBJECT_(VkPipeline, vkDestroyPipeline)
ORVEK_DESTROY_VULKAN_OBJECT_(VkPipelineLayout, vkDestroyPipelineLayout)
ORVEK_DESTROY_VULKAN_OBJECT_(VkDescriptorSetLayout, vkDestroyDescriptorSetLayout)
ORVEK_DESTROY_VULKAN_OBJECT_(VkDescriptorPool, vkDestroyDescriptorPool)
ORVEK_DESTROY_VULKAN_OBJECT_(VkShaderModule, vkDestroyShaderModule)
ORVEK_DESTROY_VULKAN_OBJECT_(VkCommandPool, vkDestroyCommandPool)
ORVEK_DESTROY_VULKAN_OBJECT_(VkQueryPool, vkDestroyQueryPool)

#undef ORVEK_DESTROY_VULKAN_OBJECT_

VkDevice DeviceOf(const VulkanContext* context) { return context != nullptr ? context->device : VK_NULL_HANDLE; }

void WaitContextIdle(VulkanContext* context)
{
    // The device is tested first, so teardown paths may call this before a device exists.
    if (context != nullptr && context->device != VK_NULL_HANDLE) {
        context->WaitIdle();
    }
}

namespace OwnedDetail {

// An image counts as held by its VkImage alone, and that decides only whether to wait:
// ReleaseAfterIdle calls Drop on empty owners too.
bool Holds(const VulkanImage& image) { return image.GetImage() != VK_NULL_HANDLE; }
bool Holds(const VulkanSampler& sampler) { return sampler.GetSampler() != VK_NULL_HANDLE; }
void Drop(VulkanImage& image) { image.Destroy(); }
void Drop(VulkanSampler& sampler) { sampler.Destroy(); }

} // namespace OwnedDetail

} // namespace Orvek::Renderer
