/*
 * Holds the GPU objects and the recording steps that the built-in upscalers share. An owner calls
 * AcceptSizes, then CreateImages, then BuildPass for each pass, and after that records with
 * RecordUpscale followed by RecordSharpen. Data goes from the caller's colour view to the
 * intermediate image and on to the output image, both of display size and both kept in the general
 * layout. A failing build step returns false and leaves earlier objects in place, so the owner
 * must call Release.
 */
#include "Renderer/Upscaling/UpscalerChain.h"

#include <cmath>
#include <string>
#include <vector>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

bool UpscalerImage::Create(VulkanContext* context, uint32_t width, uint32_t height)
{
    // Dropping the old image first also takes its bytes off the context's total, so a repeated
    // Create does not count twice.
    Destroy();
    ImageDesc desc;
    desc.format = kFormat;
    desc.width = width;
    desc.height = height;
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                 VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (!m_Image.Create(context, desc)) {
        m_Image.Destroy();
        return false;
    }
    m_Context = context;
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(context->device, m_Image.GetImage(), &requirements);
    // The driver's size is counted rather than width times height times 8, since alignment and
    // padding can make it larger. It is kept so that Destroy subtracts exactly what was added.
    m_CountedBytes = requirements.size;
    context->allocatedBytes += m_CountedBytes;
    return true;
}

void UpscalerImage::Destroy()
{
    m_Image.Destroy();
    if (m_Context != nullptr && m_CountedBytes != 0) {
        m_Context->allocatedBytes -= m_CountedBytes;
    }
    // Zeroing the count makes a second Destroy subtract nothing.
    m_CountedBytes = 0;
}

// Zero does not turn sharpening off: 0, -1, NaN and infinity all give 0.2, while 1.5 passes
// through because there is no upper limit.
float EffectiveSharpness(float requested) { return std::isfinite(requested) && requested > 0.0f ? requested : 0.2f; }

bool UpscalerChain::AcceptSizes(uint32_t newRenderWidth, uint32_t newRenderHeight, uint32_t newDisplayWidth,
                                uint32_t newDisplayHeight)
{
    // A zero extent is invalid usage for vkCreateImage, so it never gets that far.
    if (newRenderWidth == 0 || newRenderHeight == 0 || newDisplayWidth == 0 || newDisplayHeight == 0) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create intermediate image", prefix);
        return false;
    }
    // The sizes are stored only after the check, so a refused call leaves the earlier ones as they
    // were.
    renderWidth = newRenderWidth;
    renderHeight = newRenderHeight;
    displayWidth = newDisplayWidth;
    displayHeight = newDisplayHeight;
    return true;
}

bool UpscalerChain::CreateImages(UpscalerImage* history, uint32_t historyCount)
{
    // The intermediate image already has the display size because the upscale pass does all the
    // scaling; the sharpen pass then works at one size.
    if (!intermediateImage.Create(context, displayWidth, displayHeight)) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create intermediate image", prefix);
        return false;
    }
    if (!outputImage.Create(context, displayWidth, displayHeight)) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create output image", prefix);
        return false;
    }
    // With a count of 0 the history pointer is never touched, so LanczosCasUpscaler can pass null.
    // The loop stops at the first failure and creation still goes on to the sampler.
    for (uint32_t i = 0; i < historyCount; ++i) {
        if (!history[i].Create(context, displayWidth, displayHeight)) {
            ORVEK_LOG_WARN(RENDER, "%s: Failed to create history image %u — temporal disabled", prefix, i);
            break;
        }
    }

    if (!sampler.Create(context, ClampedLinearSamplerDesc())) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create sampler", prefix);
        return false;
    }

    OneTimeCommands commands(context);
    if (!commands.Begin(prefix)) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create temp command pool", prefix);
        return false;
    }
    std::vector<VkImageMemoryBarrier> barriers;
    auto transition = [&](const UpscalerImage& image) {
        // A history image that could not be made has no handle, and a barrier must not name a null
        // image.
        if (!image.Exists()) {
            return;
        }
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        // An undefined old layout lets the driver discard the contents, which is fine for new
        // images that hold nothing yet.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image.GetImage();
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barriers.push_back(barrier);
    };
    transition(intermediateImage);
    transition(outputImage);
    for (uint32_t i = 0; i < historyCount; ++i) {
        transition(history[i]);
    }
    vkCmdPipelineBarrier(commands.GetCommandBuffer(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr,
                         static_cast<uint32_t>(barriers.size()), barriers.data());
    // Waiting here means the images are in the general layout before any pass is recorded;
    // RecordUpscale and RecordSharpen name that layout without moving the images themselves.
    if (!commands.SubmitAndWait()) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "%s: Created upscaler images (%ux%u)", prefix, displayWidth, displayHeight);
    return true;
}

bool UpscalerChain::BuildPass(const char* passName, uint32_t pushBytes, UpscalerComputePass& pass) const
{
    const std::string objectName = std::string(passName) + " ";
    // These two bindings must agree with the binding numbers and kinds that RecordUpscale and
    // RecordSharpen write.
    const std::vector<ComputeBinding> bindings = {{0, ComputeBindingKind::CombinedImageSampler},
                                                  {1, ComputeBindingKind::StorageImage}};
    if (!pass.objects.CreateSets(context, bindings, pushBytes, {&pass.set}, {prefix, objectName.c_str(), false})) {
        return false;
    }
    VkResult result = VK_SUCCESS;
    // An empty return is reported as a missing shader file; a shader that was found but gave no
    // pipeline is caught by the IsPresent check below.
    if (pass.objects.CreatePipeline(context, std::string(passName) + ".spv", result).empty()) {
        ORVEK_LOG_WARN(RENDER,
                       "%s: %s shader not found — compile with: glslangValidator -V Engine/shaders/%s -o "
                       "Engine/shaders/%s.spv",
                       prefix, passName, passName, passName);
        return false;
    }
    if (!pass.IsPresent()) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %s compute pipeline", prefix, passName);
        return false;
    }
    return true;
}

void UpscalerChain::RecordPass(VkCommandBuffer commandBuffer, const UpscalerComputePass& pass,
                               std::initializer_list<UpscalerImageWrite> images, const void* push,
                               uint32_t pushBytes) const
{
    // There is room for eight descriptors and the callers here pass two; a longer list needs
    // larger arrays. The infos must stay alive until vkUpdateDescriptorSets, as each write points
    // at its entry.
    VkDescriptorImageInfo infos[8]{};
    VkWriteDescriptorSet writes[8]{};
    uint32_t count = 0;
    for (const UpscalerImageWrite& image : images) {
        // A storage image is accessed without a sampler, so its sampler field stays null.
        infos[count] = {image.storage ? VK_NULL_HANDLE : sampler.GetSampler(), image.view, image.layout};
        VkWriteDescriptorSet& write = writes[count];
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = pass.set;
        write.dstBinding = image.binding;
        write.descriptorCount = 1;
        write.descriptorType =
            image.storage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &infos[count];
        ++count;
    }
    vkUpdateDescriptorSets(context->device, count, writes, 0, nullptr);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pass.objects.pipeline.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pass.objects.pipelineLayout.Get(), 0, 1,
                            &pass.set, 0, nullptr);
    // pushBytes has to fit the push size given to BuildPass for this pass: 32 for UpscalePush, 16
    // for SharpenPush.
    vkCmdPushConstants(commandBuffer, pass.objects.pipelineLayout.Get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes,
                       push);
    // Rounding up covers sides that are not multiples of 8: 1920x1080 gives 240x135 groups, and a
    // width of 1366 gives 171 groups, which span 1368 pixels.
    vkCmdDispatch(commandBuffer, (displayWidth + 7) / 8, (displayHeight + 7) / 8, 1);
}

void UpscalerChain::RecordUpscale(VkCommandBuffer commandBuffer, const UpscalerComputePass& pass,
                                  VkImageView colour) const
{
    UpscalePush push;
    push.outputWidth = displayWidth;
    push.outputHeight = displayHeight;
    push.inputWidth = renderWidth;
    push.inputHeight = renderHeight;
    // The colour image must already be in the shader-read-only layout, as nothing here moves it.
    RecordPass(commandBuffer, pass,
               {{0, colour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false},
                {1, intermediateImage.GetView(), VK_IMAGE_LAYOUT_GENERAL, true}},
               &push, sizeof(push));
    // Without this barrier the sharpen pass could sample the intermediate image before the Lanczos
    // writes are visible.
    ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

void UpscalerChain::RecordSharpen(VkCommandBuffer commandBuffer, const UpscalerComputePass& pass, float sharpness) const
{
    SharpenPush push;
    push.width = displayWidth;
    push.height = displayHeight;
    push.sharpness = EffectiveSharpness(sharpness);
    // The intermediate image is sampled in the general layout because it stays there after being
    // written as a storage image.
    RecordPass(commandBuffer, pass,
               {{0, intermediateImage.GetView(), VK_IMAGE_LAYOUT_GENERAL, false},
                {1, outputImage.GetView(), VK_IMAGE_LAYOUT_GENERAL, true}},
               &push, sizeof(push));
    // The fragment stage is included so that a later draw can sample the output.
    ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

void UpscalerChain::Release()
{
    lanczos.Reset();
    cas.Reset();
    sampler.Destroy();
    intermediateImage.Destroy();
    outputImage.Destroy();
    initialized = false;
    historyReset = false;
    // Zero sizes make the owner's next Resize see a change and rebuild. The context and prefix are
    // kept, so the chain can be initialized again.
    renderWidth = renderHeight = displayWidth = displayHeight = 0;
}

} // namespace Orvek::Renderer
