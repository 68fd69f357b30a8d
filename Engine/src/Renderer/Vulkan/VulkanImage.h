#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek {
class IContentReader;
}

namespace Orvek::Renderer {

class VulkanContext;

/// One sampled 2D colour image with its memory and view, filled from pixel data through a staging buffer
/// (every mip level) or from a game's image file. Image memory is not counted in allocatedBytes.
class VulkanImage {
public:
    explicit VulkanImage(VulkanContext* context);
    ~VulkanImage();
    VulkanImage(const VulkanImage&) = delete;
    VulkanImage& operator=(const VulkanImage&) = delete;

    /// Full mip chain length: floor(log2(max(width, height))) + 1, or 1 when a side is 0.
    static uint32_t ComputeMipLevels(uint32_t width, uint32_t height);

    /// Creates the VkImage (no memory); leaves the image null on failure.
    void CreateImage(uint32_t width, uint32_t height, VkFormat format, VkImageTiling tiling, VkImageUsageFlags usage,
                     uint32_t mipLevels);
    /// Allocates (does not bind) memory for the image.
    bool AllocateMemory(VkMemoryPropertyFlags properties);
    /// Creates a 2D view over all mip levels.
    bool CreateImageView(VkImageAspectFlags aspect);

    /// True when both sides are within the device's 2D image limit (maxImageDimension2D).
    bool FitsDevice(uint32_t width, uint32_t height) const;
    uint32_t GetMaxDimension() const;

    /// Refuses (WARN, false) an image larger than the device allows. Uploads tightly packed pixels into level 0, builds
    /// the other levels by blitting down the chain (one level when the format cannot be blitted linearly) and leaves
    /// every level shader-readable. Synchronous.
    bool CreateFromData(const void* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel, VkFormat format);
    /// Decodes a game's image file (a content path, read through content) to RGBA8 and uploads it as sRGB.
    bool LoadFromFile(const IContentReader& content, const std::string& path);

    /// Reads one mip level back as tightly packed pixels (bytesPerPixel each); the image must have been
    /// made by CreateFromData. Synchronous; for tests and captures.
    bool ReadMipLevel(uint32_t level, uint32_t bytesPerPixel, std::vector<uint8_t>& outPixels) const;

    /// Releases view, image and memory; may be called repeatedly.
    void Destroy();

    VkImage GetImage() const { return m_Image; }
    VkImageView GetView() const { return m_View; }
    VkDeviceMemory GetMemory() const { return m_Memory; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetMipLevels() const { return m_MipLevels; }
    VkFormat GetFormat() const { return m_Format; }

private:
    bool CanBlitLinear(VkFormat format) const;

    VulkanContext* m_Context;
    VkImage m_Image = VK_NULL_HANDLE;
    VkDeviceMemory m_Memory = VK_NULL_HANDLE;
    VkImageView m_View = VK_NULL_HANDLE;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_MipLevels = 1;
    VkFormat m_Format = VK_FORMAT_UNDEFINED;
};

} // namespace Orvek::Renderer
