#include "Renderer/Vulkan/VulkanImage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Core/IContentReader.h"
#include "Logging/Logger.h"
#include "Renderer/ImageDecoder.h"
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
    ~StagingBuffer()
    {
        if (memory != VK_NULL_HANDLE)
            vkFreeMemory(device, memory, nullptr);
        if (buffer != VK_NULL_HANDLE)
            vkDestroyBuffer(device, buffer, nullptr);
    }
};

uint32_t MipExtent(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }

} // namespace

VulkanImage::VulkanImage(VulkanContext* context) : m_Context(context) {}

VulkanImage::~VulkanImage() { Destroy(); }

uint32_t VulkanImage::ComputeMipLevels(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) {
        return 1;
    }
    return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

void VulkanImage::CreateImage(uint32_t width, uint32_t height, VkFormat format, VkImageTiling tiling,
                              VkImageUsageFlags usage, uint32_t mipLevels)
{
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = mipLevels;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = tiling;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    const VkResult result = vkCreateImage(m_Context->device, &info, nullptr, &m_Image);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create image: %d", static_cast<int>(result));
        m_Image = VK_NULL_HANDLE;
    }
}

bool VulkanImage::AllocateMemory(VkMemoryPropertyFlags properties)
{
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(m_Context->device, m_Image, &requirements);
    const uint32_t type = m_Context->FindMemoryType(requirements.memoryTypeBits, properties);
    if (type == UINT32_MAX) {
        ORVEK_LOG_ERROR(RENDER, "Failed to find suitable memory type for image");
        return false;
    }
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = type;
    const VkResult result = vkAllocateMemory(m_Context->device, &allocInfo, nullptr, &m_Memory);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate image memory: %d", static_cast<int>(result));
        m_Memory = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

bool VulkanImage::CreateImageView(VkImageAspectFlags aspect)
{
    if (m_Image == VK_NULL_HANDLE) {
        return false;
    }
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = m_Image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = m_Format;
    info.subresourceRange = {aspect, 0, m_MipLevels, 0, 1};
    const VkResult result = vkCreateImageView(m_Context->device, &info, nullptr, &m_View);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create image view: %d", static_cast<int>(result));
        m_View = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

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

uint32_t VulkanImage::GetMaxDimension() const { return m_Context->deviceProperties.limits.maxImageDimension2D; }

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
    const VkDeviceSize byteSize = static_cast<VkDeviceSize>(width) * height * bytesPerPixel;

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
    const uint32_t stagingType = m_Context->FindMemoryType(
        requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = stagingType;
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

    CreateImage(width, height, format, VK_IMAGE_TILING_OPTIMAL,
                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                m_MipLevels);
    if (m_Image == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create image from data");
        return false;
    }
    if (!AllocateMemory(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        return false;
    }
    if (vkBindImageMemory(device, m_Image, m_Memory, 0) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to bind image memory");
        return false;
    }

    OneTimeCommands commands(m_Context);
    if (!commands.Begin("image upload")) {
        return false;
    }
    VkCommandBuffer cmd = commands.GetCommandBuffer();
    RecordColorImageBarrier(cmd, m_Image, 0, m_MipLevels, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(cmd, staging.buffer, m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

    // Each level is blitted from the one above it, which is then done and moves to the shader-read layout.
    for (uint32_t level = 1; level < m_MipLevels; ++level) {
        RecordColorImageBarrier(cmd, m_Image, level - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_TRANSFER_BIT);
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
    RecordColorImageBarrier(cmd, m_Image, m_MipLevels - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    if (!commands.SubmitAndWait()) {
        return false;
    }
    if (!CreateImageView(VK_IMAGE_ASPECT_COLOR_BIT)) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Created image from data: %dx%d, format: %d", static_cast<int>(width),
                   static_cast<int>(height), static_cast<int>(format));
    return true;
}

bool VulkanImage::LoadFromFile(const IContentReader& content, const std::string& path)
{
    std::vector<uint8_t> encoded;
    DecodedImage decoded;
    if (!content.Read(path, encoded) || !DecodeImageMemory(encoded.data(), encoded.size(), decoded)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to load image: %s", path.c_str());
        return false;
    }
    encoded = {}; // the file's bytes are not kept through the upload
    if (!FitsDevice(decoded.width, decoded.height)) {
        ORVEK_LOG_WARN(RENDER, "Image too large for the device: %s (%ux%u, limit %ux%u)", path.c_str(), decoded.width,
                       decoded.height, GetMaxDimension(), GetMaxDimension());
        return false;
    }
    const bool ok = CreateFromData(decoded.rgba.data(), decoded.width, decoded.height, 4, VK_FORMAT_R8G8B8A8_SRGB);
    if (ok) {
        ORVEK_LOG_INFO(RENDER, "Loaded image: %s (%ux%u)", path.c_str(), decoded.width, decoded.height);
    }
    return ok;
}

bool VulkanImage::ReadMipLevel(uint32_t level, uint32_t bytesPerPixel, std::vector<uint8_t>& outPixels) const
{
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
    RecordColorImageBarrier(cmd, m_Image, level, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                            VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(cmd, m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.GetBuffer(), 1, &region);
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

void VulkanImage::Destroy()
{
    if (m_Context && m_Context->device != VK_NULL_HANDLE) {
        if (m_View != VK_NULL_HANDLE)
            vkDestroyImageView(m_Context->device, m_View, nullptr);
        if (m_Image != VK_NULL_HANDLE)
            vkDestroyImage(m_Context->device, m_Image, nullptr);
        if (m_Memory != VK_NULL_HANDLE)
            vkFreeMemory(m_Context->device, m_Memory, nullptr);
    }
    m_View = VK_NULL_HANDLE;
    m_Image = VK_NULL_HANDLE;
    m_Memory = VK_NULL_HANDLE;
    m_Width = 0;
    m_Height = 0;
    m_MipLevels = 0;
    m_Format = VK_FORMAT_UNDEFINED;
}

} // namespace Orvek::Renderer
