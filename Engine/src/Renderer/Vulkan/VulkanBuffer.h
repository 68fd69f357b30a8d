#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Orvek::Renderer {

class VulkanContext;

/// One VkBuffer with its own memory allocation. Host-visible buffers use host-visible, coherent memory and
/// stay mapped for their whole life; all others live in device-local memory. Counts its memory in the
/// context's allocatedBytes.
class VulkanBuffer {
public:
    explicit VulkanBuffer(VulkanContext* context);
    ~VulkanBuffer();
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;

    /// Creates buffer and memory; size is in bytes, usage is used as given. False (logged) on failure,
    /// leaving nothing allocated. Owners destroy a buffer before creating it again.
    bool Create(uint64_t size, VkBufferUsageFlags usage, bool hostVisible);
    /// Same as Create.
    bool CreateBuffer(uint64_t size, VkBufferUsageFlags usage, bool hostVisible)
    {
        return Create(size, usage, hostVisible);
    }

    /// Pointer to the memory of a host-visible buffer (the persistent mapping when there is one); null for
    /// device-local buffers.
    void* Map();
    /// Closes a temporary mapping; the persistent one stays.
    void Unmap();

    /// Copies bytes into a host-visible buffer at offset; refuses device-local buffers.
    bool UploadData(const void* data, uint64_t size, uint64_t offset);
    /// Copies bytes into any buffer through a staging buffer and waits for the graphics queue.
    /// The buffer needs VK_BUFFER_USAGE_TRANSFER_DST_BIT unless it is host-visible.
    bool UploadDataStaged(const void* data, uint64_t size, uint64_t offset);
    /// Reads bytes back (directly when host-visible, else through a staging copy that needs
    /// VK_BUFFER_USAGE_TRANSFER_SRC_BIT); waits for the graphics queue.
    bool ReadData(void* outData, uint64_t size, uint64_t offset);

    /// Device address, or 0 without the device-address usage or entry point.
    VkDeviceAddress GetDeviceAddress() const;

    /// Releases buffer, memory and mappings; may be called repeatedly.
    void Destroy();

    VkBuffer GetBuffer() const { return m_Buffer; }
    VkDeviceMemory GetMemory() const { return m_Memory; }
    uint64_t GetSize() const { return m_Size; }
    uint64_t GetAllocatedSize() const { return m_AllocatedSize; }
    VkBufferUsageFlags GetUsage() const { return m_Usage; }
    bool IsHostVisible() const { return m_HostVisible; }
    bool IsPersistentlyMapped() const { return m_PersistentMapping != nullptr; }

private:
    bool AllocateMemory();
    bool CheckRange(const void* data, uint64_t size, uint64_t offset) const;

    VulkanContext* m_Context;
    VkBuffer m_Buffer = VK_NULL_HANDLE;
    VkDeviceMemory m_Memory = VK_NULL_HANDLE;
    uint64_t m_Size = 0;
    uint64_t m_AllocatedSize = 0;
    VkBufferUsageFlags m_Usage = 0;
    bool m_HostVisible = false;
    void* m_TemporaryMapping = nullptr;
    void* m_PersistentMapping = nullptr;
};

} // namespace Orvek::Renderer
