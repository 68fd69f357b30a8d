/*
 * Pairs an image with its sampler so that both exist or neither does. Each create call drops the
 * old pair, builds the image and then the sampler, and clears up after a failed step. The queries
 * accept an empty texture and answer with null handles or zero sizes.
 */
#include "Renderer/Texture.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanImage.h"

namespace Orvek::Renderer {

Texture::Texture(VulkanContext* context) : m_Context(context) {}

Texture::~Texture() { Destroy(); }

bool Texture::CreateSampler(const SamplerDesc& sampler)
{
    m_Sampler = std::make_unique<VulkanSampler>(m_Context);
    if (!m_Sampler->Create(sampler)) {
        // Also drops the image made just before, so no texture is left with an image but no
        // sampler.
        Destroy();
        return false;
    }
    return true;
}

bool Texture::CreateFromData(const void* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                             VkFormat format, const SamplerDesc& sampler)
{
    // Runs before the arguments are checked, so even a rejected call empties the texture.
    Destroy();
    if (!pixels || width == 0 || height == 0 || bytesPerPixel == 0) {
        ORVEK_LOG_ERROR(RENDER, "Texture: No pixels to create from (%ux%u, %u bytes per pixel)", width, height,
                        bytesPerPixel);
        return false;
    }
    m_Image = std::make_unique<VulkanImage>(m_Context);
    if (!m_Image->CreateFromData(pixels, width, height, bytesPerPixel, format)) {
        m_Image.reset();
        return false;
    }
    return CreateSampler(sampler);
}

bool Texture::CreateSolidColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Four bytes in R, G, B, A order match the 4 bytes per pixel and the format passed below.
    const uint8_t pixel[4] = {r, g, b, a};
    return CreateFromData(pixel, 1, 1, 4, VK_FORMAT_R8G8B8A8_SRGB, SamplerDesc{});
}

bool Texture::LoadFromFile(const IContentReader& content, const std::string& path, const SamplerDesc& sampler)
{
    // The previous texture is gone even if the file then fails to load.
    Destroy();
    m_Image = std::make_unique<VulkanImage>(m_Context);
    if (!m_Image->LoadFromFile(content, path)) {
        m_Image.reset();
        return false;
    }
    if (!CreateSampler(sampler)) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Loaded texture: %s (%ux%u)", path.c_str(), m_Image->GetWidth(), m_Image->GetHeight());
    return true;
}

VkDescriptorImageInfo Texture::GetDescriptorInfo() const
{
    VkDescriptorImageInfo info{};
    // An empty texture yields null handles here, so callers should check IsValid before binding
    // the result.
    info.sampler = m_Sampler ? m_Sampler->GetSampler() : VK_NULL_HANDLE;
    info.imageView = m_Image ? m_Image->GetView() : VK_NULL_HANDLE;
    info.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return info;
}

bool Texture::IsValid() const
{
    return m_Image && m_Image->GetView() != VK_NULL_HANDLE && m_Sampler && m_Sampler->GetSampler() != VK_NULL_HANDLE;
}

void Texture::Destroy()
{
    m_Sampler.reset();
    m_Image.reset();
}

uint32_t Texture::GetWidth() const { return m_Image ? m_Image->GetWidth() : 0; }

uint32_t Texture::GetHeight() const { return m_Image ? m_Image->GetHeight() : 0; }

} // namespace Orvek::Renderer
