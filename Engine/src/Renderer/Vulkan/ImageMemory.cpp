/*
 * Gives an image its own dedicated allocation, bound at offset 0, and undoes the allocation if
 * binding fails.
 */
#include "Renderer/Vulkan/ImageMemory.h"

#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

ImageMemoryResult AllocateImageMemory(const VulkanContext& context, VkImage image, VkMemoryPropertyFlags properties,
                                      VkDeviceMemory& memory, VkResult* result)
{
    memory = VK_NULL_HANDLE;
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(context.device, image, &requirements);
    const uint32_t type = context.FindMemoryType(requirements.memoryTypeBits, properties);
    // No Vulkan call has failed at this point, so result is left unwritten and the caller should
    // not read it for NoMemoryType.
    if (type == UINT32_MAX) {
        return ImageMemoryResult::NoMemoryType;
    }
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (const VkResult allocated = vkAllocateMemory(context.device, &allocate, nullptr, &memory);
        allocated != VK_SUCCESS) {
        // The output is nulled again so that the caller never sees a handle from a failed
        // allocation.
        memory = VK_NULL_HANDLE;
        if (result != nullptr) {
            *result = allocated;
        }
        return ImageMemoryResult::AllocateFailed;
    }
    if (const VkResult bound = vkBindImageMemory(context.device, image, memory, 0); bound != VK_SUCCESS) {
        if (result != nullptr) {
            *result = bound;
        }
        // The caller gets a null handle on failure and could not free this memory itself, so it is
        // released here.
        vkFreeMemory(context.device, memory, nullptr);
        memory = VK_NULL_HANDLE;
        return ImageMemoryResult::BindFailed;
    }
    return ImageMemoryResult::Ok;
}

} // namespace Orvek::Renderer
