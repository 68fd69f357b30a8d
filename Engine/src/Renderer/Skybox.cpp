/*
 * Turns six CPU-side faces into a sampled cube map on the GPU. Initialize has to come first, since
 * it stores the context and makes the sampler. CreateProcedural and CreateSolidColor generate
 * faces and hand them to SetFaces, which checks them, replaces the image through
 * CreateCubemapImage and fills it through UploadFaces. A failure in SetFaces ends in
 * DestroyCubemap, so a half-made sky is not kept.
 */
#include "Renderer/Skybox.h"

#include "Logging/Logger.h"
#include "Renderer/SkyboxFaces.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

Skybox::~Skybox() { Shutdown(); }

bool Skybox::Initialize(VulkanContext* context)
{
    // Stored before the check, so after a failure Shutdown and CreateCubemapImage see this context
    // and test it themselves.
    m_Context = context;
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return false;
    }
    ClampedLinearSamplerDesc sampler;
    sampler.maxLod = 1.0f;
    if (!m_Sampler.Create(m_Context, sampler)) {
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
    ReleaseAfterIdle(m_Context, m_Image, m_Sampler);
    m_FaceSize = 0;
}

// Adds no device wait of its own, unlike Shutdown, so frames that sample the image must have
// finished. The sampler stays for the next cube map.
void Skybox::DestroyCubemap()
{
    m_Image.Destroy();
    m_FaceSize = 0;
}

bool Skybox::SetFaces(const CubeFaces& faces, const char* imageFailure)
{
    // Widened before multiplying: in 32 bits, a size of 32768 would wrap to 0 bytes and let short
    // faces pass.
    const size_t bytes = static_cast<size_t>(faces.size) * faces.size * 4;
    for (const auto& face : faces.faces) {
        // A size of zero needs its own test, since it makes bytes zero and even empty faces would
        // be long enough. Longer faces are accepted, and only their first bytes are uploaded.
        if (faces.size == 0 || face.size() < bytes) {
            ORVEK_LOG_ERROR(RENDER, "Skybox faces are malformed");
            DestroyCubemap();
            return false;
        }
    }
    if (!CreateCubemapImage(faces.size)) {
        if (imageFailure != nullptr) {
            ORVEK_LOG_ERROR(RENDER, "%s", imageFailure);
        }
        DestroyCubemap();
        return false;
    }
    // Without a finished upload the image has no defined contents, so it is dropped instead of
    // being sampled.
    if (!UploadFaces(faces)) {
        DestroyCubemap();
        return false;
    }
    return true;
}

bool Skybox::CreateProcedural(const Math::Vector3& top, const Math::Vector3& bottom, const Math::Vector3& horizon)
{
    const CubeFaces faces = ProceduralSkyFaces(top, bottom, horizon);
    if (!SetFaces(faces, "Failed to create procedural skybox cubemap image")) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Created procedural skybox (%ux%u per face)", faces.size, faces.size);
    return true;
}

bool Skybox::CreateSolidColor(const Math::Vector3& colour)
{
    if (!SetFaces(SolidSkyFaces(colour))) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Created solid color skybox");
    return true;
}

// Releases the previous cube map before anything can fail, so a failed call does not bring the old
// sky back.
bool Skybox::CreateCubemapImage(uint32_t size)
{
    DestroyCubemap();
    if (m_Context == nullptr) {
        return false;
    }
    ImageDesc desc;
    desc.shape = ImageShape::Cube;
    // UNORM hands the shader the stored bytes as value / 255, with no sRGB decoding.
    desc.format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.width = size;
    desc.height = size;
    desc.layers = 6;
    desc.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!m_Image.Create(m_Context, desc)) {
        switch (m_Image.GetFailedStep()) {
        case ImageCreateStep::MemoryType: ORVEK_LOG_ERROR(RENDER, "Failed to find memory type for cubemap"); break;
        case ImageCreateStep::Allocation:
        case ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "Failed to allocate cubemap memory"); break;
        case ImageCreateStep::View: ORVEK_LOG_ERROR(RENDER, "Failed to create cubemap image view"); break;
        default: ORVEK_LOG_ERROR(RENDER, "Failed to create cubemap image"); break;
        }
        return false;
    }
    // Set only once the image exists, so a non-zero face size goes with a live cube map.
    m_FaceSize = size;
    return true;
}

// Copies the faces through one staging buffer, laid end to end, into the six array layers. For
// 64-texel faces that is 16384 bytes each and 98304 in all, with face 2 starting at 32768.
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
    barrier.image = m_Image.GetImage();
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 6};
    // An undefined old layout lets the driver discard the contents, which is fine as the copy
    // overwrites every layer. Nothing earlier has to be waited for, so the source access mask
    // stays zero.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    // Zero initialisation matters: a row length and image height of 0 tell Vulkan that the texels
    // are tightly packed.
    VkBufferImageCopy copies[6]{};
    for (uint32_t i = 0; i < 6; ++i) {
        copies[i].bufferOffset = faceBytes * i;
        copies[i].imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, i, 1};
        copies[i].imageExtent = {faces.size, faces.size, 1};
    }
    vkCmdCopyBufferToImage(cb, staging.GetBuffer(), m_Image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 6,
                           copies);
    // Reuses the barrier for the same image and layers. It makes the copied texels visible to
    // fragment shaders and leaves the layout that GetDescriptorInfo reports.
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    // The wait is needed because the staging buffer is a local that goes away on return, while the
    // copy still reads from it until the GPU is done.
    if (!commands.SubmitAndWait()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to submit skybox upload commands");
        return false;
    }
    return true;
}

} // namespace Orvek::Renderer
