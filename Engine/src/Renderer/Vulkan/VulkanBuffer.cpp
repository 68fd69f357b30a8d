/*
 * Creates a Vulkan buffer with its own block of memory and moves bytes in and out of it. Create
 * makes the handle, has AllocateMemory find, allocate and bind the memory, then tries to keep
 * host-visible memory mapped. Host-visible transfers are a memcpy through that mapping, or through
 * a temporary one opened by Map. Device-local transfers go through a short-lived host-visible
 * VulkanBuffer and a one-time command buffer whose completion is waited for. A failed creation
 * resets the handles, so a later Destroy has nothing to release.
 */
#include "Renderer/Vulkan/VulkanBuffer.h"

#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

VulkanBuffer::VulkanBuffer(VulkanContext* context) : m_Context(context) {}

// The context must outlive the buffer, because Destroy reads its device and its byte counter.
VulkanBuffer::~VulkanBuffer() { Destroy(); }

bool VulkanBuffer::Create(uint64_t size, VkBufferUsageFlags usage, bool hostVisible)
{
    if (!m_Context || m_Context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Cannot create buffer: null context or device");
        return false;
    }
    if (size == 0) {
        ORVEK_LOG_ERROR(RENDER, "Cannot create zero-size buffer");
        return false;
    }
    // Stored before the Vulkan calls because AllocateMemory reads the usage and visibility, and
    // the mapping step uses the size.
    m_Size = size;
    m_Usage = usage;
    m_HostVisible = hostVisible;

    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    const VkResult result = vkCreateBuffer(m_Context->device, &info, nullptr, &m_Buffer);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create buffer: %d", static_cast<int>(result));
        m_Buffer = VK_NULL_HANDLE;
        m_Size = 0;
        return false;
    }
    // AllocateMemory destroys the buffer handle itself when it fails, so nothing is left to undo
    // here.
    if (!AllocateMemory()) {
        return false;
    }
    // A failed mapping does not fail the creation. The null pointer makes Map open a temporary
    // mapping on demand instead.
    if (hostVisible) {
        if (vkMapMemory(m_Context->device, m_Memory, 0, m_Size, 0, &m_PersistentMapping) != VK_SUCCESS) {
            ORVEK_LOG_WARN(RENDER, "Failed to persistently map buffer, will use per-upload mapping");
            m_PersistentMapping = nullptr;
        }
    }
    return true;
}

// Finds a memory type, allocates and binds, in that order, and undoes the finished steps when a
// later one fails. It expects m_Buffer, m_Usage and m_HostVisible to be set already.
bool VulkanBuffer::AllocateMemory()
{
    VkDevice device = m_Context->device;
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, m_Buffer, &requirements);
    // Coherent memory lets the memcpy paths work without flushing after writes or invalidating
    // before reads.
    const VkMemoryPropertyFlags properties =
        m_HostVisible ? (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
                      : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    const uint32_t type = m_Context->FindMemoryType(requirements.memoryTypeBits, properties);
    auto dropBuffer = [this, device]() {
        vkDestroyBuffer(device, m_Buffer, nullptr);
        m_Buffer = VK_NULL_HANDLE;
        m_Size = 0;
    };
    if (type == UINT32_MAX) {
        dropBuffer();
        return false;
    }
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = type;
    // Declared outside the if because allocInfo.pNext points to it until vkAllocateMemory returns.
    // Memory behind a buffer with device-address usage must be allocated with this flag.
    VkMemoryAllocateFlagsInfo flagsInfo{};
    flagsInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    if (m_Usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) {
        flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        allocInfo.pNext = &flagsInfo;
    }
    VkResult result = vkAllocateMemory(device, &allocInfo, nullptr, &m_Memory);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate buffer memory: %d", static_cast<int>(result));
        m_Memory = VK_NULL_HANDLE;
        dropBuffer();
        return false;
    }
    // The driver may ask for more than the buffer size because of alignment; a 100-byte buffer
    // could need 256. The larger figure is what gets counted, and Destroy subtracts the same
    // stored value.
    m_AllocatedSize = requirements.size;
    if (m_AllocatedSize > 0) {
        m_Context->allocatedBytes.fetch_add(m_AllocatedSize);
    }
    result = vkBindBufferMemory(device, m_Buffer, m_Memory, 0);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to bind buffer memory: %d", static_cast<int>(result));
        m_Context->allocatedBytes.fetch_sub(m_AllocatedSize);
        vkFreeMemory(device, m_Memory, nullptr);
        m_Memory = VK_NULL_HANDLE;
        m_AllocatedSize = 0;
        dropBuffer();
        return false;
    }
    return true;
}

void* VulkanBuffer::Map()
{
    if (!m_HostVisible) {
        ORVEK_LOG_ERROR(RENDER, "Cannot map device-local buffer");
        return nullptr;
    }
    if (m_PersistentMapping) {
        return m_PersistentMapping;
    }
    // Memory that is already mapped must not be mapped again, so an open temporary mapping is
    // handed out once more until Unmap closes it.
    if (m_TemporaryMapping) {
        return m_TemporaryMapping;
    }
    if (!m_Context || m_Memory == VK_NULL_HANDLE) {
        return nullptr;
    }
    // The whole buffer is mapped from its start, so callers add their own byte offset to the
    // returned pointer.
    const VkResult result = vkMapMemory(m_Context->device, m_Memory, 0, m_Size, 0, &m_TemporaryMapping);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to map buffer memory: %d", static_cast<int>(result));
        m_TemporaryMapping = nullptr;
        return nullptr;
    }
    return m_TemporaryMapping;
}

void VulkanBuffer::Unmap()
{
    if (m_TemporaryMapping) {
        vkUnmapMemory(m_Context->device, m_Memory);
        m_TemporaryMapping = nullptr;
    }
}

bool VulkanBuffer::CheckRange(const void* data, uint64_t size, uint64_t offset) const
{
    if (!data) {
        ORVEK_LOG_ERROR(RENDER, "UploadData called with null data pointer");
        return false;
    }
    // Written as a subtraction so that a huge size cannot wrap around. With m_Size 256, offset 200
    // and size 100, only 56 bytes remain and the call is refused. The first test keeps the
    // subtraction from going below zero.
    if (offset > m_Size || size > m_Size - offset) {
        ORVEK_LOG_ERROR(RENDER, "Data size + offset exceeds buffer size");
        return false;
    }
    return true;
}

bool VulkanBuffer::UploadData(const void* data, uint64_t size, uint64_t offset)
{
    if (!CheckRange(data, size, offset)) {
        return false;
    }
    if (!m_HostVisible) {
        ORVEK_LOG_WARN(RENDER, "UploadData called on device-local buffer - use host-visible buffer");
        return false;
    }
    if (m_PersistentMapping) {
        std::memcpy(static_cast<uint8_t*>(m_PersistentMapping) + offset, data, size);
        return true;
    }
    void* mapping = Map();
    if (!mapping) {
        return false;
    }
    std::memcpy(static_cast<uint8_t*>(mapping) + offset, data, size);
    Unmap();
    return true;
}

bool VulkanBuffer::UploadDataStaged(const void* data, uint64_t size, uint64_t offset)
{
    if (m_HostVisible) {
        return UploadData(data, size, offset);
    }
    // The handle is tested as well because an empty object has size 0, and a zero-byte request at
    // offset 0 passes CheckRange.
    if (!CheckRange(data, size, offset) || m_Buffer == VK_NULL_HANDLE) {
        return false;
    }
    if (!(m_Usage & VK_BUFFER_USAGE_TRANSFER_DST_BIT)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanBuffer: Staged upload needs a buffer with transfer-destination usage");
        return false;
    }
    // Handled before staging, since Create refuses a size of zero and a Vulkan copy region must
    // not be empty.
    if (size == 0) {
        return true;
    }
    // The staging buffer is released when this function returns, so the copy has to be finished by
    // then; SubmitAndWait provides that.
    VulkanBuffer staging(m_Context);
    if (!staging.Create(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true) || !staging.UploadData(data, size, 0)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanBuffer: Failed to prepare staging buffer for upload");
        return false;
    }
    OneTimeCommands commands(m_Context);
    if (!commands.Begin("buffer upload")) {
        return false;
    }
    // The fields are source offset, destination offset and size. Uploading 64 bytes to offset 128
    // gives {0, 128, 64}.
    VkBufferCopy region{0, offset, size};
    vkCmdCopyBuffer(commands.GetCommandBuffer(), staging.GetBuffer(), m_Buffer, 1, &region);
    return commands.SubmitAndWait();
}

bool VulkanBuffer::ReadData(void* outData, uint64_t size, uint64_t offset)
{
    if (!CheckRange(outData, size, offset) || m_Buffer == VK_NULL_HANDLE) {
        return false;
    }
    if (m_HostVisible) {
        // Remembers whether this call opens the mapping. A mapping the caller already held stays
        // open after the read.
        const bool temporary = !m_PersistentMapping && !m_TemporaryMapping;
        void* mapping = Map();
        if (!mapping) {
            return false;
        }
        std::memcpy(outData, static_cast<const uint8_t*>(mapping) + offset, size);
        if (temporary) {
            Unmap();
        }
        return true;
    }
    if (!(m_Usage & VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanBuffer: Read-back needs a buffer with transfer-source usage");
        return false;
    }
    if (size == 0) {
        return true;
    }
    VulkanBuffer staging(m_Context);
    if (!staging.Create(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        return false;
    }
    OneTimeCommands commands(m_Context);
    if (!commands.Begin("buffer read-back")) {
        return false;
    }
    // The offsets are the reverse of an upload: reading 64 bytes from offset 128 gives {128, 0,
    // 64}.
    VkBufferCopy region{offset, 0, size};
    vkCmdCopyBuffer(commands.GetCommandBuffer(), m_Buffer, staging.GetBuffer(), 1, &region);
    if (!commands.SubmitAndWait()) {
        return false;
    }
    // This recursion goes one level deep, because the staging buffer is host-visible and takes the
    // direct path above.
    return staging.ReadData(outData, size, 0);
}

VkDeviceAddress VulkanBuffer::GetDeviceAddress() const
{
    if (m_Buffer == VK_NULL_HANDLE || !(m_Usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT)) {
        return 0;
    }
    auto getAddress = reinterpret_cast<PFN_vkGetBufferDeviceAddressKHR>(
        vkGetDeviceProcAddr(m_Context->device, "vkGetBufferDeviceAddressKHR"));
    if (!getAddress) {
        return 0;
    }
    VkBufferDeviceAddressInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = m_Buffer;
    return getAddress(m_Context->device, &info);
}

// Closes mappings first, then destroys the buffer, then frees the memory it was bound to. The
// handles are nulled at the end, which makes a second call do nothing.
void VulkanBuffer::Destroy()
{
    if (m_Context && m_Context->device != VK_NULL_HANDLE) {
        VkDevice device = m_Context->device;
        if (m_PersistentMapping) {
            vkUnmapMemory(device, m_Memory);
            m_PersistentMapping = nullptr;
        }
        if (m_TemporaryMapping) {
            vkUnmapMemory(device, m_Memory);
            m_TemporaryMapping = nullptr;
        }
        if (m_Buffer != VK_NULL_HANDLE) {
            vkDestroyBuffer(device, m_Buffer, nullptr);
        }
        if (m_Memory != VK_NULL_HANDLE) {
            if (m_AllocatedSize > 0) {
                m_Context->allocatedBytes.fetch_sub(m_AllocatedSize);
            }
            vkFreeMemory(device, m_Memory, nullptr);
        }
    }
    // Also reached without a device, in which case the handles are only forgotten. m_Usage and
    // m_HostVisible keep their values until the next Create overwrites them.
    m_Buffer = VK_NULL_HANDLE;
    m_Memory = VK_NULL_HANDLE;
    m_PersistentMapping = nullptr;
    m_TemporaryMapping = nullptr;
    m_Size = 0;
    m_AllocatedSize = 0;
}

} // namespace Orvek::Renderer
