#include "Renderer/Skybox.h"

#include "Logging/Logger.h"
#include "Renderer/SkyboxFaces.h"
#include "Renderer/Vulkan/ImageMemory.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

Skybox::~Skybox() { Shutdown(); }

bool Skybox::Initialize(VulkanContext* context)
{
    m_Context = context;
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return false;
    }
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxAnisotropy = 1.0f;
    info.maxLod = 1.0f;
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    if (vkCreateSampler(m_Context->device, &info, nullptr, &m_Sampler) != VK_SUCCESS) {
        m_Sampler = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create skybox sampler");
        ORVEK_LOG_ERROR(RENDER, "Skybox::Initialize - CreateSampler failed");
        return false;
    }
    return true;
}

void Skybox::Shutdown()
{
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return;
    }
    if (m_Image != VK_NULL_HANDLE || m_Sampler != VK_NULL_HANDLE) {
        if (m_Context->waitIdleCallback) {
            m_Context->waitIdleCallback();
        } else {
            vkDeviceWaitIdle(m_Context->device);
        }
    }
    DestroyCubemap();
    if (m_Sampler != VK_NULL_HANDLE) {
        vkDestroySampler(m_Context->device, m_Sampler, nullptr);
        m_Sampler = VK_NULL_HANDLE;
    }
}

void Skybox::DestroyCubemap()
{
    if (m_Context == nullptr) {
        return;
    }
    const VkDevice device = m_Context->device;
    if (m_View != VK_NULL_HANDLE) {
        vkDestroyImageView(device, m_View, nullptr);
        m_View = VK_NULL_HANDLE;
    }
    if (m_Image != VK_NULL_HANDLE) {
        vkDestroyImage(device, m_Image, nullptr);
        m_Image = VK_NULL_HANDLE;
    }
    if (m_Memory != VK_NULL_HANDLE) {
        vkFreeMemory(device, m_Memory, nullptr);
        m_Memory = VK_NULL_HANDLE;
    }
    m_FaceSize = 0;
}

bool Skybox::SetFaces(const CubeFaces& faces)
{
    const size_t bytes = static_cast<size_t>(faces.size) * faces.size * 4;
    for (const auto& face : faces.faces) {
        if (faces.size == 0 || face.size() < bytes) {
            ORVEK_LOG_ERROR(RENDER, "Skybox faces are malformed");
            DestroyCubemap();
            return false;
        }
    }
    if (!CreateCubemapImage(faces.size) || !UploadFaces(faces)) {
        DestroyCubemap();
        return false;
    }
    return true;
}

bool Skybox::CreateCubemapImage(uint32_t size)
{
    DestroyCubemap();
    if (m_Context == nullptr) {
        return false;
    }
    const VkDevice device = m_Context->device;
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.extent = {size, size, 1};
    image.mipLevels = 1;
    image.arrayLayers = 6;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(device, &image, nullptr, &m_Image) != VK_SUCCESS) {
        m_Image = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create cubemap image");
        return false;
    }
    const ImageMemoryResult memory =
        AllocateImageMemory(*m_Context, m_Image, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, m_Memory);
    if (memory == ImageMemoryResult::NoMemoryType) {
        ORVEK_LOG_ERROR(RENDER, "Failed to find memory type for cubemap");
        return false;
    }
    if (memory != ImageMemoryResult::Ok) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate cubemap memory");
        return false;
    }
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = m_Image;
    view.viewType = VK_IMAGE_VIEW_TYPE_CUBE;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 6};
    if (vkCreateImageView(device, &view, nullptr, &m_View) != VK_SUCCESS) {
        m_View = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create cubemap image view");
        return false;
    }
    m_FaceSize = size;
    return true;
}

bool Skybox::UploadFaces(const CubeFaces& faces)
{
    const uint64_t faceBytes = uint64_t{faces.size} * faces.size * 4;
    VulkanBuffer staging(m_Context);
    if (!staging.Create(faceBytes * 6, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create skybox staging buffer");
        return false;
    }
    for (uint32_t i = 0; i < 6; ++i) {
        staging.UploadData(faces.faces[i].data(), faceBytes, faceBytes * i);
    }
    OneTimeCommands commands(m_Context);
    if (!commands.Begin("skybox upload")) {
        return false;
    }
    const VkCommandBuffer cb = commands.GetCommandBuffer();
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = m_Image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 6};
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    VkBufferImageCopy copies[6]{};
    for (uint32_t i = 0; i < 6; ++i) {
        copies[i].bufferOffset = faceBytes * i;
        copies[i].imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, i, 1};
        copies[i].imageExtent = {faces.size, faces.size, 1};
    }
    vkCmdCopyBufferToImage(cb, staging.GetBuffer(), m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 6, copies);
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    if (!commands.SubmitAndWait()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to submit skybox upload commands");
        return false;
    }
    return true;
}

} // namespace Orvek::Renderer
