#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek {
class IContentReader;
}

namespace Orvek::Renderer {

class VulkanContext;
class VulkanImage;

/// The sampler of managed, text, SVG and file textures: linear filtering and mipmaps, repeat, anisotropy 16,
/// LOD 0 to 1000.
struct LinearSamplerDesc : SamplerDesc {
    LinearSamplerDesc()
    {
        magFilter = VK_FILTER_LINEAR;
        minFilter = VK_FILTER_LINEAR;
        anisotropyEnable = true;
        maxAnisotropy = 16.0f;
        mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    }
};

/// A GPU image and its sampler: what the renderer binds. Shared through std::shared_ptr; the last holder
/// destroys the GPU objects. Every failed create leaves the texture empty.
class Texture {
public:
    explicit Texture(VulkanContext* context);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// Replaces image and sampler with ones made from tightly packed pixels.
    bool CreateFromData(const void* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel, VkFormat format,
                        const SamplerDesc& sampler);
    /// A 1 x 1 sRGB texture of one colour, sampled with nearest filtering.
    bool CreateSolidColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    /// Replaces image and sampler with ones made from a game's image file (a content path, read through content).
    bool LoadFromFile(const IContentReader& content, const std::string& path, const SamplerDesc& sampler);

    /// Sampler, view (null when absent) and the shader-read-only layout.
    VkDescriptorImageInfo GetDescriptorInfo() const;
    /// Image with a view and sampler with a handle.
    bool IsValid() const;
    /// Releases sampler, then image.
    void Destroy();

    VulkanImage* GetImage() const { return m_Image.get(); }
    VulkanSampler* GetSampler() const { return m_Sampler.get(); }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;

private:
    bool CreateSampler(const SamplerDesc& sampler);

    VulkanContext* m_Context;
    std::unique_ptr<VulkanImage> m_Image;
    std::unique_ptr<VulkanSampler> m_Sampler;
};

} // namespace Orvek::Renderer
