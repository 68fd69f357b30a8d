/*
 * Hands out handles for shader modules and keeps the modules in a handle pool together with their
 * stage. Both load functions build a VulkanShader first and pass it to Store after it has loaded,
 * so a failure returns handle 0 and the unfinished shader is freed with its unique_ptr. Lookups,
 * validity checks and destruction go straight to the pool.
 */
#include "Renderer/Vulkan/VulkanShaderManager.h"

#include "Logging/Logger.h"

namespace Orvek::Renderer {

VulkanShaderManager::VulkanShaderManager(VulkanContext* context) : m_Context(context) {}

VulkanShaderManager::~VulkanShaderManager() { m_Pool.DestroyAll(); }

// Moves ownership of a loaded shader into a new slot. The stage is kept in the payload because
// VulkanShader doesn't learn it when loading SPIR-V.
GPUHandle VulkanShaderManager::Store(std::unique_ptr<VulkanShader> shader, uint32_t stage)
{
    const GPUHandle handle = m_Pool.Allocate();
    auto* slot = m_Pool.Get(handle);
    slot->resource = std::move(shader);
    slot->payload.stage = stage;
    return handle;
}

GPUHandle VulkanShaderManager::LoadShader(const void* code, uint64_t size, uint32_t stage, const char* label)
{
    auto shader = std::make_unique<VulkanShader>(m_Context);
    if (!shader->LoadFromSPIRV(code, size)) {
        ORVEK_LOG_ERROR(CORE, "VulkanShaderManager: Failed to load SPIR-V shader%s%s", label ? ": " : "",
                        label ? label : "");
        return 0;
    }
    return Store(std::move(shader), stage);
}

GPUHandle VulkanShaderManager::LoadShaderFromFile(const char* path, uint32_t stage)
{
    auto shader = std::make_unique<VulkanShader>(m_Context);
    // The null test must come first: LoadFromFile takes a std::string, which can't be built from a
    // null pointer.
    if (!path || !shader->LoadFromFile(path)) {
        ORVEK_LOG_ERROR(CORE, "VulkanShaderManager: Failed to load shader file: %s", path ? path : "(null)");
        return 0;
    }
    return Store(std::move(shader), stage);
}

void VulkanShaderManager::DestroyShader(GPUHandle handle) { m_Pool.DestroyAndRelease(handle); }

bool VulkanShaderManager::IsValid(GPUHandle handle) { return m_Pool.IsValid(handle); }

VulkanShader* VulkanShaderManager::GetShader(GPUHandle handle) { return m_Pool.GetResource(handle); }

uint32_t VulkanShaderManager::GetStage(GPUHandle handle)
{
    const auto* slot = m_Pool.Get(handle);
    // The fallback 1 equals VK_SHADER_STAGE_VERTEX_BIT, the same default that Payload has.
    return slot ? slot->payload.stage : 1u;
}

} // namespace Orvek::Renderer
