#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "Renderer/Vulkan/VulkanImage.h"

namespace Orvek::Renderer {
class VulkanContext;
}

namespace Orvek::Testing {

/// f rounded to the nearest half-precision value, as a 16-bit float image stores it.
float RoundToHalf(float f);
/// f rounded toward zero to a half-precision value.
float TruncateToHalf(float f);

/// A small image the filter tests fill and read back: storage, sampled and transfer use, kept in the general
/// layout. Texels are floats, as many per texel as the format has channels (R16, RG16, RGBA16 floats, R32
/// float, R8 and RGBA8 unorm).
class FilterTestImage {
public:
    FilterTestImage(Renderer::VulkanContext* context, VkFormat format, uint32_t width, uint32_t height);

    bool IsValid() const { return m_Image.GetView() != VK_NULL_HANDLE; }
    /// Uploads texels (width x height x channels) and leaves the image in the general layout.
    bool Upload(const std::vector<float>& texels);
    std::vector<float> Read() const;
    /// The texels as the format stores them (halves rounded, unorm quantised).
    std::vector<float> Stored(const std::vector<float>& texels) const;

    VkImage Image() const { return m_Image.GetImage(); }
    VkImageView View() const { return m_Image.GetView(); }
    uint32_t Channels() const;

private:
    uint32_t TexelBytes() const;

    Renderer::VulkanContext* m_Context;
    VkFormat m_Format;
    uint32_t m_Width;
    uint32_t m_Height;
    Renderer::VulkanImage m_Image;
};

} // namespace Orvek::Testing
