#include "Renderer/Vulkan/ImageMemory.h"

#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

ImageMemoryResult AllocateImageMemory(const VulkanContext& context, VkImage image, VkMemoryPropertyFlags properties,
                                      VkDeviceMemory& memory)
{
    memory = VK_NULL_HANDLE;
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(context.device, image, &requirements);
    const uint32_t type = context.FindMemoryType(requirements.memoryTypeBits, properties);
    if (type == UINT32_MAX) {
        return ImageMemoryResult::NoMemoryType;
    }
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (vkAllocateMemory(context.device, &allocate, nullptr, &memory) != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return ImageMemoryResult::AllocateFailed;
    }
    if (vkBindImageMemory(context.device, image, memory, 0) != VK_SUCCESS) {
        vkFreeMemory(context.device, memory, nullptr);
        memory = VK_NULL_HANDLE;
        return ImageMemoryResult::BindFailed;
    }
    return ImageMemoryResult::Ok;
}

} // namespace Orvek::Renderer
