/*
 * Hands out GPU handles for textures kept in one handle pool, each slot pairing a shared Texture
 * with its recorded width and height. Each creation path allocates a slot first and then fills it;
 * where pixels are uploaded, a failure releases the slot and returns 0. Encoded images are decoded
 * to RGBA and then follow the same path as raw pixels.
 */
#include "Renderer/Vulkan/VulkanTextureManager.h"

#include "Logging/Logger.h"
#include "Renderer/ImageDecoder.h"
#include "Renderer/Texture.h"

namespace Orvek::Renderer {

VulkanTextureManager::VulkanTextureManager(VulkanContext* context) : m_Context(context) {}

VulkanTextureManager::~VulkanTextureManager() { m_Pool.DestroyAll(); }

// Uploads nothing: the Texture is constructed and the size recorded, so the size queries answer
// before UpdateTexture supplies pixels.
GPUHandle VulkanTextureManager::CreateTexture(const TextureDesc& desc)
{
    const GPUHandle handle = m_Pool.Allocate();
    auto* slot = m_Pool.Get(handle);
    slot->resource = std::make_shared<Texture>(m_Context);
    slot->payload = {desc.width, desc.height};
    return handle;
}

GPUHandle VulkanTextureManager::CreateTextureWithData(const TextureDesc& desc, const void* rgba)
{
    const GPUHandle handle = m_Pool.Allocate();
    auto* slot = m_Pool.Get(handle);
    slot->resource = std::make_shared<Texture>(m_Context);
    if (!slot->resource->CreateFromData(rgba, desc.width, desc.height, 4, VK_FORMAT_R8G8B8A8_SRGB,
                                        LinearSamplerDesc{})) {
        ORVEK_LOG_ERROR(CORE, "VulkanTextureManager: Failed to create texture (%ux%u)", desc.width, desc.height);
        // The slot was taken before the upload, so it must go back here or each failed creation
        // would use one up.
        m_Pool.Release(handle);
        return 0;
    }
    slot->payload = {desc.width, desc.height};
    return handle;
}

GPUHandle VulkanTextureManager::CreateSolidColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const GPUHandle handle = m_Pool.Allocate();
    auto* slot = m_Pool.Get(handle);
    slot->resource = std::make_shared<Texture>(m_Context);
    if (!slot->resource->CreateSolidColor(r, g, b, a)) {
        ORVEK_LOG_ERROR(CORE, "VulkanTextureManager: Failed to create solid color texture");
        m_Pool.Release(handle);
        return 0;
    }
    slot->payload = {1, 1};
    return handle;
}

GPUHandle VulkanTextureManager::LoadFromMemory(const void* data, int32_t length, const char* label)
{
    DecodedImage decoded;
    // The sign is tested before the cast, because a length of -1 would become a huge size_t.
    if (length <= 0 || !DecodeImageMemory(data, static_cast<size_t>(length), decoded)) {
        ORVEK_LOG_WARN(CORE, "VulkanTextureManager: Failed to decode image%s%s", label ? ": " : "", label ? label : "");
        return 0;
    }
    TextureDesc desc;
    desc.width = decoded.width;
    desc.height = decoded.height;
    return CreateTextureWithData(desc, decoded.rgba.data());
}

void VulkanTextureManager::DestroyTexture(GPUHandle handle) { m_Pool.DestroyAndRelease(handle); }

void VulkanTextureManager::UpdateTexture(GPUHandle handle, const void* rgba, uint32_t width, uint32_t height)
{
    auto* slot = m_Pool.Get(handle);
    // A handle without a slot, or null pixels, makes the update a silent no-op.
    if (!slot || !slot->resource || !rgba) {
        return;
    }
    // Pixels go into the existing Texture, so the handle and pointers from GetTexture stay the
    // same even when the size changes.
    slot->resource->CreateFromData(rgba, width, height, 4, VK_FORMAT_R8G8B8A8_SRGB, LinearSamplerDesc{});
    slot->payload = {width, height};
}

uint32_t VulkanTextureManager::GetWidth(GPUHandle handle)
{
    const auto* slot = m_Pool.Get(handle);
    return slot ? slot->payload.width : 0;
}

uint32_t VulkanTextureManager::GetHeight(GPUHandle handle)
{
    const auto* slot = m_Pool.Get(handle);
    return slot ? slot->payload.height : 0;
}

bool VulkanTextureManager::IsValid(GPUHandle handle) { return m_Pool.IsValid(handle); }

Texture* VulkanTextureManager::GetTexture(GPUHandle handle) { return m_Pool.GetResource(handle); }

} // namespace Orvek::Renderer
