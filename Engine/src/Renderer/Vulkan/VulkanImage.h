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

/// What an image is laid out as: flat 2D layers, cube faces (six layers a cube) or one 3D volume.
enum class ImageShape : uint8_t { Flat, Cube, Volume };

/// An image to make: its shape, size, format and use. Depth formats get a depth view, others a colour one;
/// a storage image is one whose usage has VK_IMAGE_USAGE_STORAGE_BIT.
struct ImageDesc {
    ImageShape shape = ImageShape::Flat;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;  ///< Volume only
    uint32_t layers = 1; ///< Cube: six per cube
    uint32_t levels = 1;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    /// The whole view is an array view (2D or cube array) even of one layer or cube, as an arrayed sampler
    /// in the shader needs; several layers (or cubes) always give one.
    bool arrayView = false;
    /// Also one 2D view of level 0 per layer, to draw into a single layer.
    bool layerViews = false;
};

/// Which step of VulkanImage::Create failed, so each owner can say which of its images it was.
enum class ImageCreateStep : uint8_t { None, Description, Image, MemoryType, Allocation, Binding, View, LayerView };

/// One image with its device-local memory and views: made from an ImageDesc, or a sampled 2D colour image
/// filled from pixel data through a staging buffer (every mip level) or from a game's image file. Image
/// memory is not counted in allocatedBytes.
class VulkanImage {
public:
    /// context may be given later, to Create.
    explicit VulkanImage(VulkanContext* context = nullptr);
    ~VulkanImage();
    VulkanImage(const VulkanImage&) = delete;
    VulkanImage& operator=(const VulkanImage&) = delete;

    /// Full mip chain length: floor(log2(max(width, height))) + 1, or 1 when a side is 0.
    static uint32_t ComputeMipLevels(uint32_t width, uint32_t height);

    /// Makes image, bound device-local memory, the whole view (every layer and level) and the layer views the
    /// description asks for, releasing an earlier image first. A failure logs why (with the Vulkan result),
    /// GetFailedStep says which step it was (for a layer view, GetLayerViewCount is the failing layer) and
    /// what was made stays until Destroy.
    bool Create(const ImageDesc& desc);
    /// The same on context, which the image keeps from then on.
    bool Create(VulkanContext* context, const ImageDesc& desc);
    ImageCreateStep GetFailedStep() const { return m_FailedStep; }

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

    /// Releases views, image and memory; may be called repeatedly.
    void Destroy();

    VkImage GetImage() const { return m_Image; }
    VkImageView GetView() const { return m_View; }
    VkDeviceMemory GetMemory() const { return m_Memory; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetMipLevels() const { return m_MipLevels; }
    VkFormat GetFormat() const { return m_Format; }
    uint32_t GetLayerCount() const { return m_Layers; }
    /// The 2D view of one layer (null past the count or without layer views).
    VkImageView GetLayerView(uint32_t layer) const
    {
        return layer < m_LayerViews.size() ? m_LayerViews[layer] : VK_NULL_HANDLE;
    }
    uint32_t GetLayerViewCount() const { return static_cast<uint32_t>(m_LayerViews.size()); }

    /// The aspect a view of format shows: depth (and stencil) formats their depth, others their colour.
    static VkImageAspectFlags AspectOf(VkFormat format);

private:
    bool CanBlitLinear(VkFormat format) const;
    /// Notes and logs the failed step; result is the Vulkan call's.
    bool Fail(ImageCreateStep step, VkResult result = VK_SUCCESS);

    VulkanContext* m_Context;
    VkImage m_Image = VK_NULL_HANDLE;
    VkDeviceMemory m_Memory = VK_NULL_HANDLE;
    VkImageView m_View = VK_NULL_HANDLE;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_MipLevels = 1;
    VkFormat m_Format = VK_FORMAT_UNDEFINED;
    uint32_t m_Layers = 0;
    std::vector<VkImageView> m_LayerViews;
    ImageCreateStep m_FailedStep = ImageCreateStep::None;
};

} // namespace Orvek::Renderer
