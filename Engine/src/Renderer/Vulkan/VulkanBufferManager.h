#pragma once

#include <memory>

#include "Renderer/IGPUResourceManagers.h"
#include "Renderer/Vulkan/HandlePool.h"
#include "Renderer/Vulkan/VulkanBuffer.h"

namespace Orvek::Renderer {

class VulkanContext;

/// IGPUBufferManager over VulkanBuffer.
class VulkanBufferManager final : public IGPUBufferManager {
public:
    explicit VulkanBufferManager(VulkanContext* context);
    ~VulkanBufferManager() override;

    GPUHandle CreateBuffer(const BufferDesc& desc) override;
    GPUHandle CreateBufferWithData(const BufferDesc& desc, const void* data) override;
    void DestroyBuffer(GPUHandle handle) override;
    /// Host-visible buffers are written directly, device-local ones through a staging copy.
    void UpdateBuffer(GPUHandle handle, const void* data, uint64_t size, uint64_t offset) override;
    void* Map(GPUHandle handle) override;
    void Unmap(GPUHandle handle) override;
    uint64_t GetBufferSize(GPUHandle handle) override;
    bool IsValid(GPUHandle handle) override;

    /// The buffer of a valid handle, else null (back-end use only).
    VulkanBuffer* GetBuffer(GPUHandle handle);

    /// Vulkan usage for BufferDesc usage bits: exactly one kind, plus transfer bits for device-local buffers.
    static VkBufferUsageFlags TranslateUsage(uint32_t usage, bool hostVisible);

private:
    struct Payload {
        uint64_t size = 0;
    };
    bool Upload(VulkanBuffer& buffer, const void* data, uint64_t size, uint64_t offset);

    VulkanContext* m_Context;
    HandlePool<std::unique_ptr<VulkanBuffer>, Payload> m_Pool;
};

} // namespace Orvek::Renderer
