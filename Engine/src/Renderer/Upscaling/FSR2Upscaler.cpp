/*
 * Upscales a frame in up to three compute steps: spatial upscale into the intermediate image,
 * temporal blend with earlier frames, then sharpening. Initialize builds the images before the
 * pipelines, and Dispatch picks the optional passes that exist or their fallbacks. Two history
 * images swap roles after each temporal pass. Separate flags track whether a dispatch has happened
 * since the last reset and whether history has actually been written.
 */
#include "Renderer/Upscaling/FSR2Upscaler.h"

#include <vector>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

// The qualified name fixes the call to this class's Shutdown, without virtual dispatch.
FSR2Upscaler::~FSR2Upscaler() { FSR2Upscaler::Shutdown(); }

bool FSR2Upscaler::Initialize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth,
                              uint32_t displayHeight, uint32_t /*quality*/)
{
    if (m_Chain.initialized) {
        return true;
    }
    if (m_Chain.context == nullptr) {
        return false;
    }
    if (!m_Chain.AcceptSizes(renderWidth, renderHeight, displayWidth, displayHeight) || !CreateImages()) {
        ORVEK_LOG_WARN(RENDER, "FSR 2 (Built-in): Failed to create images");
        // Releases whatever was built before the failure, so a later Initialize starts from
        // nothing.
        Shutdown();
        return false;
    }
    if (!CreateComputePipelines()) {
        ORVEK_LOG_WARN(RENDER, "FSR 2 (Built-in): Failed to create compute pipelines");
        Shutdown();
        return false;
    }
    m_Chain.initialized = true;
    // Keeps the first dispatch from running the temporal pass.
    m_Chain.historyReset = true;
    m_HistoryWritten = false;
    ORVEK_LOG_INFO(RENDER, "FSR 2 (Built-in) upscaler initialized (%ux%u -> %ux%u)", m_Chain.renderWidth,
                   m_Chain.renderHeight, m_Chain.displayWidth, m_Chain.displayHeight);
    return true;
}

void FSR2Upscaler::Resize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight)
{
    if (renderWidth == m_Chain.renderWidth && renderHeight == m_Chain.renderHeight &&
        displayWidth == m_Chain.displayWidth && displayHeight == m_Chain.displayHeight) {
        return;
    }
    // Needed first, because Initialize returns at once while the chain is still initialised and
    // would ignore the new sizes. After a failed attempt the stored sizes are 0, so calling Resize
    // again with the same sizes retries.
    Shutdown();
    Initialize(renderWidth, renderHeight, displayWidth, displayHeight, 2);
}

bool FSR2Upscaler::CreateImages() { return m_Chain.CreateImages(m_HistoryImages.data(), 2); }

bool FSR2Upscaler::CreateComputePipelines()
{
    // These two are the fallbacks for EASU and RCAS, so without either of them initialisation
    // fails.
    if (!m_Chain.BuildPass("upscale_lanczos.comp", sizeof(UpscalePush), m_Chain.lanczos) ||
        !m_Chain.BuildPass("upscale_cas.comp", sizeof(SharpenPush), m_Chain.cas)) {
        return false;
    }
    if (m_Chain.BuildPass("upscale_easu.comp", sizeof(UpscalePush), m_Easu)) {
        ORVEK_LOG_INFO(RENDER, "FSR 2: EASU (edge-adaptive upscale) pipeline created");
    } else {
        ORVEK_LOG_INFO(RENDER, "FSR 2: EASU shader not found, falling back to Lanczos");
    }
    if (m_Chain.BuildPass("upscale_rcas.comp", sizeof(SharpenPush), m_Rcas)) {
        ORVEK_LOG_INFO(RENDER, "FSR 2: RCAS (robust sharpening) pipeline created");
    } else {
        ORVEK_LOG_INFO(RENDER, "FSR 2: RCAS shader not found, falling back to CAS");
    }
    if (CreateTemporalPass()) {
        ORVEK_LOG_INFO(RENDER, "FSR 2: Temporal accumulation pipeline created");
    } else {
        ORVEK_LOG_INFO(RENDER, "FSR 2: Temporal accumulation shader not found, temporal reuse disabled");
        // The pass may have failed after its descriptor objects were made; this releases them.
        m_Temporal.Reset();
    }
    ORVEK_LOG_INFO(RENDER, "FSR 2: Compute pipelines created (Lanczos + CAS%s%s%s)", HasEasu() ? " + EASU" : "",
                   HasRcas() ? " + RCAS" : "", HasTemporal() ? " + Temporal" : "");
    return true;
}

bool FSR2Upscaler::CreateTemporalPass()
{
    // The binding numbers must agree with those DispatchTemporal fills: 0 current colour, 1
    // previous history, 2 motion vectors, 3 depth, 4 the history being written.
    const std::vector<ComputeBinding> bindings = {
        {0, ComputeBindingKind::CombinedImageSampler}, {1, ComputeBindingKind::CombinedImageSampler},
        {2, ComputeBindingKind::CombinedImageSampler}, {3, ComputeBindingKind::CombinedImageSampler},
        {4, ComputeBindingKind::StorageImage},
    };
    if (!m_Temporal.objects.CreateSets(m_Chain.context, bindings, sizeof(TemporalPush), {&m_Temporal.set},
                                       {"FSR 2", "temporal accumulation ", false})) {
        return false;
    }
    VkResult result = VK_SUCCESS;
    m_Temporal.objects.CreatePipeline(m_Chain.context, "upscale_temporal_accumulate.comp.spv", result);
    // Success is judged by whether the pass is present; the result code is not consulted, as this
    // pass is optional.
    return m_Temporal.IsPresent();
}

void FSR2Upscaler::Dispatch(VkCommandBuffer commandBuffer, const UpscaleInputs& inputs)
{
    if (!m_Chain.initialized || commandBuffer == VK_NULL_HANDLE || inputs.colour == VK_NULL_HANDLE) {
        return;
    }
    m_Chain.RecordUpscale(commandBuffer, HasEasu() ? m_Easu : m_Chain.lanczos, inputs.colour);
    // A null depth view cannot be bound, so it skips the pass like missing motion vectors do.
    const bool temporal = HasTemporal() && m_HistoryImages[0].Exists() && m_HistoryImages[1].Exists() &&
                          inputs.motionVectors != VK_NULL_HANDLE && inputs.depth != VK_NULL_HANDLE && !inputs.reset &&
                          !m_Chain.historyReset;
    // After Initialize, the first dispatch only upscales and sharpens. The second runs this pass
    // with historyValid 0 to fill a history image, and the third is the first to blend with it.
    if (temporal) {
        DispatchTemporal(commandBuffer, inputs);
        ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    } else if (inputs.reset) {
        // A requested reset makes the stored history stale, so the next temporal pass must start
        // from the current colour alone.
        m_HistoryWritten = false;
    }
    m_Chain.RecordSharpen(commandBuffer, HasRcas() ? m_Rcas : m_Chain.cas, inputs.sharpness);
    // Cleared only after the test above has used it, so a reset skips the temporal pass for
    // exactly one recorded dispatch.
    m_Chain.historyReset = false;
    m_HistoryValid = true;
}

void FSR2Upscaler::DispatchTemporal(VkCommandBuffer commandBuffer, const UpscaleInputs& inputs)
{
    if (!HasTemporal() || !m_HistoryValid) {
        return;
    }
    // Image i is written and image 1 - i is read, so the shader never samples the image it is
    // writing.
    const uint32_t i = m_HistoryIndex;
    TemporalPush push;
    push.outputWidth = m_Chain.displayWidth;
    push.outputHeight = m_Chain.displayHeight;
    push.inputWidth = m_Chain.renderWidth;
    push.inputHeight = m_Chain.renderHeight;
    // With 0 the shader ignores binding 1, although a view must still be bound there.
    push.historyValid = m_HistoryWritten ? 1u : 0u;
    m_Chain.RecordPass(commandBuffer, m_Temporal,
                       {{0, m_Chain.intermediateImage.GetView(), VK_IMAGE_LAYOUT_GENERAL, false},
                        {1, m_HistoryImages[1 - i].GetView(), VK_IMAGE_LAYOUT_GENERAL, false},
                        {2, inputs.motionVectors, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false},
                        {3, inputs.depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, false},
                        {4, m_HistoryImages[i].GetView(), VK_IMAGE_LAYOUT_GENERAL, true}},
                       &push, sizeof(push));

    // Makes the shader's history write visible to the copy. The stage order also keeps the copy
    // from overwriting the intermediate image while the shader may still be sampling it.
    VkMemoryBarrier toTransfer{};
    toTransfer.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toTransfer.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    toTransfer.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                         &toTransfer, 0, nullptr, 0, nullptr);
    // The sharpen pass reads the intermediate image, so the blended result has to be copied there.
    // Both images have the display size, so the copy is one to one.
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {m_Chain.displayWidth, m_Chain.displayHeight, 1};
    vkCmdCopyImage(commandBuffer, m_HistoryImages[i].GetImage(), VK_IMAGE_LAYOUT_GENERAL,
                   m_Chain.intermediateImage.GetImage(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    // The sharpen pass must not sample the intermediate image before the copy has finished writing
    // it.
    VkMemoryBarrier toCompute{};
    toCompute.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toCompute.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toCompute.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                         &toCompute, 0, nullptr, 0, nullptr);
    // The image just written becomes the next pass's input: with i = 0 this pass writes 0 and
    // reads 1, and the next writes 1 and reads 0.
    m_HistoryIndex = 1 - i;
    m_HistoryWritten = true;
}

void FSR2Upscaler::ResetHistory()
{
    // The index stays as it is, since either image can take the first write once m_HistoryWritten
    // is false.
    m_Chain.historyReset = true;
    m_HistoryValid = false;
    m_HistoryWritten = false;
}

void FSR2Upscaler::Shutdown()
{
    if (m_Chain.context == nullptr) {
        return;
    }
    // Comes before any release, because submitted command buffers may still be using these
    // objects.
    WaitContextIdle(m_Chain.context);
    m_Easu.Reset();
    m_Rcas.Reset();
    m_Temporal.Reset();
    for (UpscalerImage& image : m_HistoryImages) {
        image.Destroy();
    }
    m_Chain.Release();
    m_HistoryValid = false;
    m_HistoryWritten = false;
    m_HistoryIndex = 0;
}

} // namespace Orvek::Renderer
