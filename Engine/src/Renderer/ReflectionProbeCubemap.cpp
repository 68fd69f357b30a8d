/*
 * Creates, fills and destroys the GPU side of a probe's cube map: a six-layer RGBA8 image with its
 * sampler. CreateCubemapImage must succeed before UploadFacesToCubemap, which copies the CPU faces
 * through a staging buffer and leaves the image ready for sampling in fragment shaders. The memory
 * size is added to the context's allocatedBytes on creation and remembered in countedBytes, so
 * DestroyProbe can subtract the same amount.
 */
#include <algorithm>
#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

namespace {

constexpr uint32_t kCubeFaces = 6;
constexpr uint8_t kMissingTexel = 0x80; ///< mid grey, for bytes a face lacks

/// A layout change of all six faces of a single-level colour cube map.
void RecordCubeBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to,
                       VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                       VkPipelineStageFlags dstStage)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // No change of queue ownership, just of layout.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, kCubeFaces};
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

} // namespace

ProbeCubemap::ProbeCubemap() = default;
// Doesn't touch allocatedBytes, so a counted cube map has to go through DestroyProbe before it is
// dropped.
ProbeCubemap::~ProbeCubemap() = default;
ProbeCubemap::ProbeCubemap(ProbeCubemap&&) noexcept = default;
ProbeCubemap& ProbeCubemap::operator=(ProbeCubemap&&) noexcept = default;

// These accessors return a null handle for a cube map that was never created, so callers can test
// the handle alone.
VkImage ProbeCubemap::Image() const { return image ? image->GetImage() : VK_NULL_HANDLE; }
VkImageView ProbeCubemap::View() const { return image ? image->GetView() : VK_NULL_HANDLE; }
VkSampler ProbeCubemap::Sampler() const { return sampler ? sampler->GetSampler() : VK_NULL_HANDLE; }

bool ReflectionProbeSystem::CreateCubemapImage(uint32_t size, ProbeCubemap& out)
{
    // Frees whatever out held before, and resets its size, which is why the size is set
    // afterwards.
    DestroyProbe(out);
    out.size = size;
    // The null check comes first because the size limit is read through the context.
    const bool fits =
        m_Context != nullptr && size != 0 && size <= m_Context->deviceProperties.limits.maxImageDimensionCube;
    if (!fits) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create probe cubemap image");
        return false;
    }
    out.image = std::make_unique<VulkanImage>(m_Context);
    ImageDesc desc;
    desc.shape = ImageShape::Cube;
    // Four bytes a texel, matching the RGBA faces that the upload copies in unchanged.
    desc.format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.width = size;
    desc.height = size;
    desc.layers = kCubeFaces;
    // Transfer source too, so that a baked cube map can be read back (tests, tools).
    desc.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!out.image->Create(desc)) {
        // Read before DestroyProbe, which discards the image object that knows where creation
        // failed.
        const ImageCreateStep step = out.image->GetFailedStep();
        if (step == ImageCreateStep::Description || step == ImageCreateStep::Image) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create probe cubemap image");
        } else if (step == ImageCreateStep::View || step == ImageCreateStep::LayerView) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create probe cubemap image view");
        } else {
            ORVEK_LOG_ERROR(RENDER, "Failed to allocate probe cubemap memory");
        }
        DestroyProbe(out);
        // DestroyProbe has reset the size, so the requested one is put back.
        out.size = size;
        return false;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(m_Context->device, out.image->GetImage(), &requirements);
    // The driver's own figure, which can exceed size x size x 4 x 6 because of alignment. It is
    // counted before the sampler is made, so a sampler failure takes it off again through
    // DestroyProbe.
    out.countedBytes = requirements.size;
    m_Context->allocatedBytes.fetch_add(out.countedBytes);

    ClampedLinearSamplerDesc sampler;
    sampler.maxLod = 1.0f;
    out.sampler = std::make_unique<VulkanSampler>(m_Context);
    if (!out.sampler->Create(sampler)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create probe cubemap sampler");
        DestroyProbe(out);
        return false;
    }
    return true;
}

bool ReflectionProbeSystem::UploadFacesToCubemap(ProbeCubemap& cubemap, const std::vector<std::vector<uint8_t>>& faces,
                                                 uint32_t size)
{
    // Faces past the sixth are ignored. A size below the cube map's own is accepted and fills just
    // a corner of each face.
    if (faces.size() < kCubeFaces || m_Context == nullptr || cubemap.Image() == VK_NULL_HANDLE || size == 0 ||
        size > cubemap.size) {
        return false;
    }
    // Widened to 64 bits before multiplying. A size of 256 gives 262144 bytes a face and 1572864
    // for the staging buffer.
    const uint64_t faceBytes = uint64_t{size} * size * 4;
    VulkanBuffer staging(m_Context);
    if (!staging.Create(faceBytes * kCubeFaces, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create probe cubemap staging buffer");
        return false;
    }
    auto* mapped = static_cast<uint8_t*>(staging.Map());
    if (mapped == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "Failed to map probe cubemap staging memory");
        return false;
    }
    for (uint32_t face = 0; face < kCubeFaces; ++face) {
        uint8_t* to = mapped + face * faceBytes;
        const std::vector<uint8_t>& from = faces[face];
        // A face that is too long is cut and one that is too short is filled up with grey: at size
        // 2 a face needs 16 bytes, so one with 10 gets 6 grey bytes.
        const size_t copied = static_cast<size_t>(std::min<uint64_t>(from.size(), faceBytes));
        // An empty vector may return a null data pointer, which memcpy must not be given.
        if (copied != 0) {
            std::memcpy(to, from.data(), copied);
        }
        std::memset(to + copied, kMissingTexel, static_cast<size_t>(faceBytes - copied));
    }
    staging.Unmap();

    OneTimeCommands commands(m_Context);
    if (!commands.Begin("reflection probe cubemap upload")) {
        return false;
    }
    const VkCommandBuffer commandBuffer = commands.GetCommandBuffer();
    // UNDEFINED discards the old contents, which the copy replaces anyway, and so there is no
    // earlier access to wait for.
    RecordCubeBarrier(commandBuffer, cubemap.Image(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy copies[kCubeFaces]{};
    for (uint32_t face = 0; face < kCubeFaces; ++face) {
        // Faces lie one after another in the staging buffer: at size 256, face 2 starts at byte
        // 524288. The row length stays 0, which Vulkan reads as tightly packed.
        copies[face].bufferOffset = face * faceBytes;
        copies[face].imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, face, 1};
        copies[face].imageExtent = {size, size, 1};
    }
    vkCmdCopyBufferToImage(commandBuffer, staging.GetBuffer(), cubemap.Image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           kCubeFaces, copies);
    // Names the fragment stage alone; sampling the cube map in another stage would need that stage
    // added here.
    RecordCubeBarrier(commandBuffer, cubemap.Image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    // The wait is required, because the staging buffer is a local and goes away on return while an
    // unfinished copy would still read it.
    if (!commands.SubmitAndWait()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to submit reflection probe cubemap upload commands");
        return false;
    }
    return true;
}

// Works on a partly built cube map too, since each piece is tested before it is freed. The GPU
// must be done with the cube map by now; callers wait for idle before releasing one that was in
// use.
void ReflectionProbeSystem::DestroyProbe(ProbeCubemap& cubemap)
{
    if (m_Context == nullptr) {
        return;
    }
    if (cubemap.sampler) {
        cubemap.sampler->Destroy();
    }
    if (cubemap.image) {
        cubemap.image->Destroy();
    }
    if (cubemap.countedBytes != 0) {
        m_Context->allocatedBytes.fetch_sub(cubemap.countedBytes);
    }
    // Resets the handles and the counted bytes, so a second call finds nothing to free or
    // subtract.
    cubemap = ProbeCubemap{};
}

} // namespace Orvek::Renderer
