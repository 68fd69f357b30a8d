/*
 * Makes a Vulkan image with its memory and views, fills it from pixels or an image file, and reads
 * levels back. Both ways of filling end in Create, which releases what the object held before it
 * builds anew: LoadFromFile decodes and calls CreateFromData, which stages the pixels, calls
 * Create and then records the upload and the mip chain. The size, level and format fields describe
 * the current image, and ReadMipLevel relies on them. Uploads and read-backs block until the GPU
 * has finished.
 */
#include "Renderer/Vulkan/VulkanImage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Core/IContentReader.h"
#include "Logging/Logger.h"
#include "Renderer/ImageDecoder.h"
#include "Renderer/Vulkan/ImageMemory.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"

namespace Orvek::Renderer {

namespace {

/// Staging buffer of CreateFromData: a bare VkBuffer with its own memory, released on every path.
struct StagingBuffer {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // Each handle is tested on its own, so an early return releases just what was made by then.
    // Freeing the memory first is allowed because the buffer is not used again.
    ~StagingBuffer()
    {
        if (memory != VK_NULL_HANDLE)
            vkFreeMemory(device, memory, nullptr);
        if (buffer != VK_NULL_HANDLE)
            vkDestroyBuffer(device, buffer, nullptr);
    }
};

// Halves rounding down, but never below 1: a 300 x 1 image is 37 x 1 at level 3.
uint32_t MipExtent(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }

} // namespace

VulkanImage::VulkanImage(VulkanContext* context) : m_Context(context) {}

VulkanImage::~VulkanImage() { Destroy(); }

uint32_t VulkanImage::ComputeMipLevels(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) {
        return 1;
    }
    // The bit width of the longer side is the number of halvings down to 1, plus one. For 300 it
    // is 9: 300, 150, 75, 37, 18, 9, 4, 2, 1.
    return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

VkImageAspectFlags VulkanImage::AspectOf(VkFormat format)
{
    switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    // Formats that also hold stencil give depth alone, since a view that shaders sample may show
    // only one of the two aspects.
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return VK_IMAGE_ASPECT_DEPTH_BIT;
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

// Returns false so that a failing step can be left with a single return statement. It releases
// nothing; the handles made so far stay in the members for Destroy.
bool VulkanImage::Fail(ImageCreateStep step, VkResult result)
{
    m_FailedStep = step;
    const int code = static_cast<int>(result);
    switch (step) {
    case ImageCreateStep::Image: ORVEK_LOG_ERROR(RENDER, "Failed to create image: %d", code); break;
    case ImageCreateStep::MemoryType: ORVEK_LOG_ERROR(RENDER, "Failed to find suitable memory type for image"); break;
    case ImageCreateStep::Allocation: ORVEK_LOG_ERROR(RENDER, "Failed to allocate image memory: %d", code); break;
    case ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "Failed to bind image memory"); break;
    case ImageCreateStep::View:
    case ImageCreateStep::LayerView: ORVEK_LOG_ERROR(RENDER, "Failed to create image view: %d", code); break;
    default: break; // the description was logged by Create
    }
    return false;
}

bool VulkanImage::Create(VulkanContext* context, const ImageDesc& desc)
{
    // The old handles belong to the old context's device, so they must go before m_Context
    // changes. The Destroy in the other overload then finds nothing to release.
    Destroy();
    m_Context = context;
    return Create(desc);
}

bool VulkanImage::Create(const ImageDesc& desc)
{
    Destroy();
    // Cleared on each attempt, so the step read afterwards belongs to this one; CreateFromData
    // uses it to choose its log line.
    m_FailedStep = ImageCreateStep::None;
    const bool volume = desc.shape == ImageShape::Volume;
    const bool cube = desc.shape == ImageShape::Cube;
    // The shape rules come from Vulkan. Cubes need square faces and whole sets of six layers, so
    // 12 layers pass as two cubes and 7 are refused. A volume has a single layer and no layer
    // views, and the other shapes have a depth of 1.
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE || desc.width == 0 || desc.height == 0 ||
        desc.depth == 0 || desc.layers == 0 || desc.levels == 0 || (cube && desc.layers % 6 != 0) ||
        (cube && desc.width != desc.height) || (volume && (desc.layers != 1 || desc.layerViews)) ||
        (!volume && desc.depth != 1)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanImage: Refused image description %ux%ux%u (%u layers, %u levels)%s", desc.width,
                        desc.height, desc.depth, desc.layers, desc.levels,
                        m_Context == nullptr || m_Context->device == VK_NULL_HANDLE ? " without a device" : "");
        return Fail(ImageCreateStep::Description);
    }
    const VkDevice device = m_Context->device;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    // Vulkan allows cube views only on an image created with this flag.
    info.flags = cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    info.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = desc.format;
    info.extent = {desc.width, desc.height, desc.depth};
    info.mipLevels = desc.levels;
    info.arrayLayers = desc.layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = desc.usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The image starts without defined contents or a usable layout, so its first use has to be
    // preceded by a layout transition.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (const VkResult result = vkCreateImage(device, &info, nullptr, &m_Image); result != VK_SUCCESS) {
        m_Image = VK_NULL_HANDLE;
        return Fail(ImageCreateStep::Image, result);
    }
    // Recorded as soon as the image exists, so the fields describe it even when a later step
    // fails.
    m_Width = desc.width;
    m_Height = desc.height;
    m_MipLevels = desc.levels;
    m_Format = desc.format;
    m_Layers = desc.layers;
    VkResult memoryResult = VK_SUCCESS;
    // Memory has to be bound before the views below, because Vulkan refuses a view of an image
    // that has none.
    switch (AllocateImageMemory(*m_Context, m_Image, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, m_Memory, &memoryResult)) {
    case ImageMemoryResult::Ok: break;
    case ImageMemoryResult::NoMemoryType: return Fail(ImageCreateStep::MemoryType);
    case ImageMemoryResult::AllocateFailed: return Fail(ImageCreateStep::Allocation, memoryResult);
    case ImageMemoryResult::BindFailed: return Fail(ImageCreateStep::Binding, memoryResult);
    }

    // Layers are counted per item, six for a cube and one otherwise. Six cube layers give a plain
    // cube view and twelve a cube array; one flat layer gives a 2D view, or a 2D array view when
    // arrayView is set.
    const uint32_t perItem = cube ? 6u : 1u;
    const bool array = desc.arrayView || desc.layers > perItem;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = m_Image;
    if (volume) {
        view.viewType = VK_IMAGE_VIEW_TYPE_3D;
    } else if (cube) {
        view.viewType = array ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
    } else {
        view.viewType = array ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    }
    view.format = desc.format;
    view.subresourceRange = {AspectOf(desc.format), 0, desc.levels, 0, desc.layers};
    if (const VkResult result = vkCreateImageView(device, &view, nullptr, &m_View); result != VK_SUCCESS) {
        m_View = VK_NULL_HANDLE;
        return Fail(ImageCreateStep::View, result);
    }
    // The view description is reused: format, aspect and base level 0 carry over, while the type
    // and the ranges narrow to one level of one layer.
    if (desc.layerViews) {
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.subresourceRange.levelCount = 1;
        view.subresourceRange.layerCount = 1;
        m_LayerViews.reserve(desc.layers);
        for (uint32_t layer = 0; layer < desc.layers; ++layer) {
            view.subresourceRange.baseArrayLayer = layer;
            VkImageView layerView = VK_NULL_HANDLE;
            if (const VkResult result = vkCreateImageView(device, &view, nullptr, &layerView); result != VK_SUCCESS) {
                return Fail(ImageCreateStep::LayerView, result);
            }
            // Stored only after success, so the list length names the failing layer: if layer 2
            // fails, the list holds the views of layers 0 and 1.
            m_LayerViews.push_back(layerView);
        }
    }
    return true;
}

// Asks for blit source, blit destination and linear filtering together, because building the chain
// reads and writes the same format with VK_FILTER_LINEAR. The optimal tiling features are the ones
// that count, as Create uses that tiling.
bool VulkanImage::CanBlitLinear(VkFormat format) const
{
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(m_Context->physicalDevice, format, &properties);
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    return (properties.optimalTilingFeatures & needed) == needed;
}

bool VulkanImage::FitsDevice(uint32_t width, uint32_t height) const
{
    const uint32_t limit = GetMaxDimension();
    return width <= limit && height <= limit;
}

// Reads the limit straight from the context, so a context must be set before this, FitsDevice or
// CreateFromData is called.
uint32_t VulkanImage::GetMaxDimension() const { return m_Context->deviceProperties.limits.maxImageDimension2D; }

// pixels must hold width x height x bytesPerPixel bytes, and bytesPerPixel must match format. The
// pixels are copied into staging memory here, so the caller's array is not needed after the
// return.
bool VulkanImage::CreateFromData(const void* pixels, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                 VkFormat format)
{
    // Beyond the device's limit the image is invalid usage, and drivers crash on it rather than fail.
    if (!FitsDevice(width, height)) {
        ORVEK_LOG_WARN(RENDER, "VulkanImage: %ux%u exceeds the device limit of %u per side; not created", width, height,
                       GetMaxDimension());
        return false;
    }
    VkDevice device = m_Context->device;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_MipLevels = ComputeMipLevels(width, height);
    if (m_MipLevels > 1 && !CanBlitLinear(format)) {
        // Without linear blits the lower levels cannot be built, and an unfilled level must not be sampled.
        ORVEK_LOG_WARN(RENDER, "VulkanImage: Format %d cannot be blitted; using a single mip level",
                       static_cast<int>(format));
        m_MipLevels = 1;
    }
    // The cast comes first so the whole product is computed in 64 bits: 40000 x 40000 x 4 is
    // 6,400,000,000, which would wrap in 32.
    const VkDeviceSize byteSize = static_cast<VkDeviceSize>(width) * height * bytesPerPixel;

    // Declared before the one-time commands, so it is destroyed after them.
    StagingBuffer staging;
    staging.device = device;
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = byteSize;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &bufferInfo, nullptr, &staging.buffer) != VK_SUCCESS) {
        staging.buffer = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create staging buffer");
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, staging.buffer, &requirements);
    // Coherent memory makes the write below visible to the GPU without an explicit flush.
    const uint32_t stagingType = m_Context->FindMemoryType(
        requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = stagingType;
    // UINT32_MAX stands for no matching memory type and is tested first, so it never reaches
    // vkAllocateMemory as an index.
    if (stagingType == UINT32_MAX || vkAllocateMemory(device, &allocInfo, nullptr, &staging.memory) != VK_SUCCESS) {
        staging.memory = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate staging buffer memory");
        return false;
    }
    if (vkBindBufferMemory(device, staging.buffer, staging.memory, 0) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to bind staging buffer memory");
        return false;
    }
    void* mapped = nullptr;
    if (vkMapMemory(device, staging.memory, 0, byteSize, 0, &mapped) != VK_SUCCESS || !mapped) {
        ORVEK_LOG_ERROR(RENDER, "Failed to map staging buffer memory");
        return false;
    }
    std::memcpy(mapped, pixels, byteSize);
    vkUnmapMemory(device, staging.memory);

    ImageDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    // Copied before Create runs, because the Destroy inside it sets m_MipLevels to 0; Create then
    // sets the field again from the description.
    desc.levels = m_MipLevels;
    // Transfer destination serves the upload and the blits into lower levels, transfer source
    // serves the blits out of upper levels and ReadMipLevel, and sampled is for the shaders.
    desc.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!Create(desc)) {
        // Create said why; without an image the upload's own failure is said too.
        if (m_FailedStep == ImageCreateStep::Description || m_FailedStep == ImageCreateStep::Image) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create image from data");
        }
        return false;
    }

    OneTimeCommands commands(m_Context);
    if (!commands.Begin("image upload")) {
        return false;
    }
    VkCommandBuffer cmd = commands.GetCommandBuffer();
    // All levels become transfer destinations at once, as each is written by the copy or by a
    // blit. Starting from the undefined layout discards old contents, which is fine for a new
    // image.
    RecordColorImageBarrier(cmd, m_Image, 0, m_MipLevels, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The row length and image height stay 0, which tells Vulkan that the rows in the buffer are
    // tightly packed.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(cmd, staging.buffer, m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

    // Each level is blitted from the one above it, which is then done and moves to the shader-read layout.
    for (uint32_t level = 1; level < m_MipLevels; ++level) {
        // Makes the blit wait until the level above has been written, by the buffer copy for level
        // 0 and by the previous blit for the others.
        RecordColorImageBarrier(cmd, m_Image, level - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_TRANSFER_BIT);
        // The first corner of each box stays at 0, so the blit covers both levels whole. For a 300
        // x 200 image, level 3 is filled from 75 x 50 into 37 x 25.
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, 1};
        blit.srcOffsets[1] = {static_cast<int32_t>(MipExtent(width, level - 1)),
                              static_cast<int32_t>(MipExtent(height, level - 1)), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        blit.dstOffsets[1] = {static_cast<int32_t>(MipExtent(width, level)),
                              static_cast<int32_t>(MipExtent(height, level)), 1};
        vkCmdBlitImage(cmd, m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, m_Image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        RecordColorImageBarrier(cmd, m_Image, level - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                                VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    // The last level was never a blit source, so it is still in the transfer destination layout
    // and needs its own barrier. With a single level the loop does not run and this moves level 0.
    RecordColorImageBarrier(cmd, m_Image, m_MipLevels - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    // The wait is needed because the staging buffer is released on return, and the GPU must have
    // finished reading it by then.
    if (!commands.SubmitAndWait()) {
        return false;
    }
    // Routine: a text's texture is made again on every change of the text (a loaded file has its own line).
    ORVEK_LOG_DEBUG(RENDER, "Created image from data: %dx%d, format: %d", static_cast<int>(width),
                    static_cast<int>(height), static_cast<int>(format));
    return true;
}

bool VulkanImage::LoadFromFile(const IContentReader& content, const std::string& path)
{
    std::vector<uint8_t> encoded;
    DecodedImage decoded;
    // The checks run in order, so nothing is decoded when the read fails; both failures share one
    // log line.
    if (!content.Read(path, encoded) || !DecodeImageMemory(encoded.data(), encoded.size(), decoded)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to load image: %s", path.c_str());
        return false;
    }
    encoded = {}; // the file's bytes are not kept through the upload
    // CreateFromData makes the same check, but here the warning can name the file.
    if (!FitsDevice(decoded.width, decoded.height)) {
        ORVEK_LOG_WARN(RENDER, "Image too large for the device: %s (%ux%u, limit %ux%u)", path.c_str(), decoded.width,
                       decoded.height, GetMaxDimension(), GetMaxDimension());
        return false;
    }
    // With an sRGB format the GPU converts the colours to linear when a shader samples them. The 4
    // is the byte count of one RGBA8 pixel.
    const bool ok = CreateFromData(decoded.rgba.data(), decoded.width, decoded.height, 4, VK_FORMAT_R8G8B8A8_SRGB);
    if (ok) {
        ORVEK_LOG_INFO(RENDER, "Loaded image: %s (%ux%u)", path.c_str(), decoded.width, decoded.height);
    }
    return ok;
}

// outPixels is left alone until the GPU copy has succeeded, then resized to fit the level. Level 2
// of a 300 x 200 image with 4 bytes per pixel is 75 x 50 and takes 15,000 bytes.
bool VulkanImage::ReadMipLevel(uint32_t level, uint32_t bytesPerPixel, std::vector<uint8_t>& outPixels) const
{
    // Destroy sets the level count to 0 and the image to null, so a released image is refused
    // here.
    if (m_Image == VK_NULL_HANDLE || level >= m_MipLevels) {
        ORVEK_LOG_ERROR(RENDER, "VulkanImage: No mip level %u to read", level);
        return false;
    }
    const uint32_t width = MipExtent(m_Width, level);
    const uint32_t height = MipExtent(m_Height, level);
    const uint64_t byteSize = static_cast<uint64_t>(width) * height * bytesPerPixel;
    VulkanBuffer readback(m_Context);
    if (!readback.Create(byteSize, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        return false;
    }
    OneTimeCommands commands(m_Context);
    if (!commands.Begin("image read-back")) {
        return false;
    }
    VkCommandBuffer cmd = commands.GetCommandBuffer();
    // The old layout must be the one the level is really in, or its contents may be lost;
    // CreateFromData leaves every level in the shader-read layout.
    RecordColorImageBarrier(cmd, m_Image, level, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                            VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(cmd, m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.GetBuffer(), 1, &region);
    // Puts the level back as it was found, so the image can be sampled or read again afterwards.
    RecordColorImageBarrier(cmd, m_Image, level, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                            VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    if (!commands.SubmitAndWait()) {
        return false;
    }
    outPixels.resize(byteSize);
    return readback.ReadData(outPixels.data(), byteSize, 0);
}

// Does not wait for the GPU, so no submitted work may still use the image or its views.
// m_FailedStep is kept, and GetFailedStep still answers afterwards.
void VulkanImage::Destroy()
{
    if (m_Context && m_Context->device != VK_NULL_HANDLE) {
        // Views go before the image they refer to, and the memory goes last, once nothing is bound
        // to it.
        for (VkImageView view : m_LayerViews) {
            vkDestroyImageView(m_Context->device, view, nullptr);
        }
        if (m_View != VK_NULL_HANDLE)
            vkDestroyImageView(m_Context->device, m_View, nullptr);
        if (m_Image != VK_NULL_HANDLE)
            vkDestroyImage(m_Context->device, m_Image, nullptr);
        if (m_Memory != VK_NULL_HANDLE)
            vkFreeMemory(m_Context->device, m_Memory, nullptr);
    }
    // Clearing the handles is what makes a repeated call harmless. The size, level and format
    // fields are reset with them, so they do not describe an image that is gone.
    m_LayerViews.clear();
    m_View = VK_NULL_HANDLE;
    m_Image = VK_NULL_HANDLE;
    m_Memory = VK_NULL_HANDLE;
    m_Layers = 0;
    m_Width = 0;
    m_Height = 0;
    m_MipLevels = 0;
    m_Format = VK_FORMAT_UNDEFINED;
}

} // namespace Orvek::Renderer
