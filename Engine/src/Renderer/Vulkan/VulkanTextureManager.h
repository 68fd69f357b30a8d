#pragma once

#include <memory>

#include "Renderer/IGPUResourceManagers.h"
#include "Renderer/Vulkan/HandlePool.h"

namespace Orvek::Renderer {

class VulkanContext;
class Texture;

/// IGPUTextureManager over Texture: RGBA8 sRGB, 4 bytes per pixel, linear sampler with mipmaps.
class VulkanTextureManager final : public IGPUTextureManager {
public:
    explicit VulkanTextureManager(VulkanContext* context);
    ~VulkanTextureManager() override;

    GPUHandle CreateTexture(const TextureDesc& desc) override;
    GPUHandle CreateTextureWithData(const TextureDesc& desc, const void* rgba) override;
    GPUHandle CreateSolidColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    GPUHandle LoadFromMemory(const void* data, int32_t length, const char* label) override;
    void DestroyTexture(GPUHandle handle) override;
    void UpdateTexture(GPUHandle handle, const void* rgba, uint32_t width, uint32_t height) override;
    uint32_t GetWidth(GPUHandle handle) override;
    uint32_t GetHeight(GPUHandle handle) override;
    bool IsValid(GPUHandle handle) override;

    /// The texture of a valid handle, else null (back-end use only).
    Texture* GetTexture(GPUHandle handle);

private:
    struct Payload {
        uint32_t width = 0;
        uint32_t height = 0;
    };

    VulkanContext* m_Context;
    HandlePool<std::shared_ptr<Texture>, Payload> m_Pool;
};

} // namespace Orvek::Renderer
