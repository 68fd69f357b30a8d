#pragma once

#include <memory>

#include "Renderer/IGPUResourceManagers.h"
#include "Renderer/Vulkan/HandlePool.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

class VulkanContext;

/// IGPUShaderManager over VulkanShader. A failed load takes no slot.
class VulkanShaderManager final : public IGPUShaderManager {
public:
    explicit VulkanShaderManager(VulkanContext* context);
    ~VulkanShaderManager() override;

    GPUHandle LoadShader(const void* code, uint64_t size, uint32_t stage, const char* label) override;
    GPUHandle LoadShaderFromFile(const char* path, uint32_t stage) override;
    void DestroyShader(GPUHandle handle) override;
    bool IsValid(GPUHandle handle) override;

    /// The shader of a valid handle, else null (back-end use only).
    VulkanShader* GetShader(GPUHandle handle);
    /// Stage given at load, 1 (vertex) for an invalid handle.
    uint32_t GetStage(GPUHandle handle);

private:
    struct Payload {
        uint32_t stage = 1;
    };
    GPUHandle Store(std::unique_ptr<VulkanShader> shader, uint32_t stage);

    VulkanContext* m_Context;
    HandlePool<std::unique_ptr<VulkanShader>, Payload> m_Pool;
};

} // namespace Orvek::Renderer
