/*
 * Hands out handles for Vulkan buffers and forwards operations on a handle to the VulkanBuffer
 * behind it. Each pool slot owns one buffer and remembers the requested size in its payload. Calls
 * look the handle up first, and the map, update and size calls do nothing or return null or 0 when
 * the lookup finds nothing. Handle 0 is the failure result of both creation calls.
 */
#include "Renderer/Vulkan/VulkanBufferManager.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

VulkanBufferManager::VulkanBufferManager(VulkanContext* context) : m_Context(context) {}

VulkanBufferManager::~VulkanBufferManager() { m_Pool.DestroyAll(); }

// The kinds are tested in a fixed order and the first match wins. Vertex and storage bits together
// therefore give only vertex usage, and a value with none of the tested bits gives uniform usage.
VkBufferUsageFlags VulkanBufferManager::TranslateUsage(uint32_t usage, bool hostVisible)
{
    VkBufferUsageFlags flags;
    if (usage & kBufferUsageVertex) {
        flags = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    } else if (usage & kBufferUsageIndex) {
        flags = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    } else if (usage & kBufferUsageStorage) {
        flags = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    } else if (usage & kBufferUsageIndirect) {
        flags = VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    } else {
        flags = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    }
    // Device-local memory can only be filled (and read back) by transfers.
    if (!hostVisible) {
        flags |= VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    }
    return flags;
}

GPUHandle VulkanBufferManager::CreateBuffer(const BufferDesc& desc)
{
    // The slot is taken before the buffer exists, so a failed Create has to give it back or the
    // pool would keep an entry without a usable buffer.
    const GPUHandle handle = m_Pool.Allocate();
    auto* slot = m_Pool.Get(handle);
    slot->resource = std::make_unique<VulkanBuffer>(m_Context);
    if (!slot->resource->Create(desc.size, TranslateUsage(desc.usage, desc.hostVisible), desc.hostVisible)) {
        ORVEK_LOG_ERROR(CORE, "VulkanBufferManager: Failed to create buffer (size=%llu)",
                        static_cast<unsigned long long>(desc.size));
        m_Pool.Release(handle);
        return 0;
    }
    slot->payload.size = desc.size;
    return handle;
}

GPUHandle VulkanBufferManager::CreateBufferWithData(const BufferDesc& desc, const void* data)
{
    const GPUHandle handle = CreateBuffer(desc);
    // Null data is not an error here: the buffer is returned with its contents unset.
    if (handle == 0 || data == nullptr) {
        return handle;
    }
    // The caller asked for a filled buffer: one whose data never arrived is not handed out.
    if (!Upload(*GetBuffer(handle), data, desc.size, 0)) {
        ORVEK_LOG_ERROR(CORE, "VulkanBufferManager: Failed to upload initial data (size=%llu)",
                        static_cast<unsigned long long>(desc.size));
        DestroyBuffer(handle);
        return 0;
    }
    return handle;
}

// Needs a created buffer; the device-local path relies on the transfer bits that TranslateUsage
// adds.
bool VulkanBufferManager::Upload(VulkanBuffer& buffer, const void* data, uint64_t size, uint64_t offset)
{
    return buffer.IsHostVisible() ? buffer.UploadData(data, size, offset) : buffer.UploadDataStaged(data, size, offset);
}

void VulkanBufferManager::DestroyBuffer(GPUHandle handle) { m_Pool.DestroyAndRelease(handle); }

void VulkanBufferManager::UpdateBuffer(GPUHandle handle, const void* data, uint64_t size, uint64_t offset)
{
    VulkanBuffer* buffer = GetBuffer(handle);
    if (!buffer || !data) {
        return;
    }
    Upload(*buffer, data, size, offset);
}

void* VulkanBufferManager::Map(GPUHandle handle)
{
    VulkanBuffer* buffer = GetBuffer(handle);
    return buffer ? buffer->Map() : nullptr;
}

void VulkanBufferManager::Unmap(GPUHandle handle)
{
    if (VulkanBuffer* buffer = GetBuffer(handle)) {
        buffer->Unmap();
    }
}

uint64_t VulkanBufferManager::GetBufferSize(GPUHandle handle)
{
    // Answers with the size asked for at creation, not the possibly larger amount of memory
    // allocated for it.
    const auto* slot = m_Pool.Get(handle);
    return slot ? slot->payload.size : 0;
}

bool VulkanBufferManager::IsValid(GPUHandle handle) { return m_Pool.IsValid(handle); }

VulkanBuffer* VulkanBufferManager::GetBuffer(GPUHandle handle) { return m_Pool.GetResource(handle); }

} // namespace Orvek::Renderer
