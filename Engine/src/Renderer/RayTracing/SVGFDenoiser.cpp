/*
 * Records a chain of compute passes that denoises one image per call and keeps temporal state for
 * each output view. Initialize builds the pipelines, descriptor sets, sampler and shared images; a
 * signal's own images are made on the first call that names its output. RunPasses then rotates to
 * the signal's next set, rewrites it, and runs the temporal, variance, wavelet and copy passes in
 * that order. Descriptor sets move between the free list and the signals, and return when the
 * images are destroyed. Resizing discards the signals together with their history, while
 * ResetHistory only marks the history as not valid.
 */
#include "Renderer/RayTracing/SVGFDenoiser.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"
#include "Renderer/RayTracing/RTComputeShader.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

constexpr uint32_t kInputBinding = 0;
constexpr uint32_t kOutputBinding = 9;
// Sizes both the layout made by Bindings and the arrays in WriteSet, so the two have to change
// together.
constexpr uint32_t kFilterBindingCount = 10;

// Bindings 0 to 3 are sampled inputs and 4 to 9 are storage images. WriteSet repeats the same
// split at 4, and a descriptor type that differs from the layout is invalid in Vulkan.
std::vector<ComputeBinding> Bindings()
{
    std::vector<ComputeBinding> bindings;
    for (uint32_t binding = 0; binding < kFilterBindingCount; ++binding) {
        bindings.push_back(
            {binding, binding < 4 ? ComputeBindingKind::CombinedImageSampler : ComputeBindingKind::StorageImage});
    }
    return bindings;
}

// A zero extent fails without reaching Create. On failure the image is destroyed, so a caller
// never keeps a partly made one.
bool MakeFilterImage(VulkanImage& image, VkFormat format, uint32_t width, uint32_t height)
{
    ImageDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (width > 0 && height > 0 && image.Create(desc)) {
        return true;
    }
    image.Destroy();
    return false;
}

} // namespace

SVGFDenoiser::SVGFDenoiser(VulkanContext* context)
    : m_Context(context), m_Sampler(context), m_VarianceImage(context), m_PingImage(context), m_PongImage(context)
{
}

SVGFDenoiser::~SVGFDenoiser() { Shutdown(); }

bool SVGFDenoiser::Initialize(uint32_t width, uint32_t height)
{
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return false;
    }
    // CreateImages and the later signal images take their size from these members, so they are set
    // before anything is built.
    m_Width = width;
    m_Height = height;
    if (!CreateComputePipelines()) {
        ORVEK_LOG_WARN(RENDER, "Some SVGF compute pipelines failed to create");
        // Shutdown has no check of m_Initialized, which lets it clean up here after any failed
        // step.
        Shutdown();
        return false;
    }
    // Lookups past the border repeat the edge texel instead of wrapping to the opposite side, and
    // a maximum level of zero keeps sampling on the base level.
    SamplerDesc sampler;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxLod = 0.0f;
    if (!m_Sampler.Create(sampler)) {
        ORVEK_LOG_ERROR(RENDER, "SVGF denoiser: Failed to create its sampler");
        Shutdown();
        return false;
    }
    if (!CreateImages()) {
        ORVEK_LOG_ERROR(RENDER, "SVGF denoiser: Failed to create its images (%ux%u)", width, height);
        Shutdown();
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "SVGF denoiser initialized (%ux%u)", width, height);
    return true;
}

bool SVGFDenoiser::CreateComputePipelines()
{
    // Every signal gets one set per frame in flight: a set is never rewritten while a frame may still use it.
    m_FreeSets.assign(kMaxSignals * kFramesInFlight, VK_NULL_HANDLE);
    // CreateSets receives pointers to the elements of m_FreeSets, so that vector must not grow or
    // be reassigned until the call has returned.
    std::vector<VkDescriptorSet*> sets;
    for (VkDescriptorSet& set : m_FreeSets) {
        sets.push_back(&set);
    }
    if (!m_Objects.CreateSets(m_Context, Bindings(), sizeof(SVGFPushConstants), sets, {"SVGFDenoiser", "", true})) {
        // SignalFor judges the room left by the length of this list, so entries without usable
        // sets must not stay in it.
        m_FreeSets.clear();
        return false;
    }
    const VkPipelineLayout layout = m_Objects.pipelineLayout.Get();
    bool all = true;
    const std::pair<VulkanOwned<VkPipeline>*, const char*> pipelines[] = {{&m_Temporal, "svgf_temporal.comp"},
                                                                          {&m_Variance, "svgf_variance.comp"},
                                                                          {&m_Wavelet, "svgf_wavelet.comp"},
                                                                          {&m_CopyVisibility, "svgf_copy_r16f.comp"},
                                                                          {&m_CopyRadiance, "svgf_copy_rgba16f.comp"}};
    // The loop goes on after a failure, so every shader is tried and the result is true only when
    // all five pipelines exist.
    for (const auto& [pipeline, shader] : pipelines) {
        EmbeddedPipelineStep failed = EmbeddedPipelineStep::None;
        pipeline->Reset(m_Context, CreateEmbeddedComputePipeline(m_Context, shader, layout, failed));
        all = all && pipeline->Get() != VK_NULL_HANDLE;
    }
    return all;
}

// Stops at the first failure and leaves the earlier images in place; Initialize cleans them up
// through Shutdown, Resize through DestroyImages.
bool SVGFDenoiser::CreateImages()
{
    return MakeFilterImage(m_VarianceImage, VK_FORMAT_R16_SFLOAT, m_Width, m_Height) &&
           MakeFilterImage(m_PingImage, VK_FORMAT_R16G16B16A16_SFLOAT, m_Width, m_Height) &&
           MakeFilterImage(m_PongImage, VK_FORMAT_R16G16B16A16_SFLOAT, m_Width, m_Height);
}

// Both images are read and written across frames, so they belong to one signal and cannot be
// shared like the ping and pong images.
bool SVGFDenoiser::CreateSignalImages(Signal& signal) const
{
    return MakeFilterImage(signal.history, VK_FORMAT_R16G16B16A16_SFLOAT, m_Width, m_Height) &&
           MakeFilterImage(signal.moments, VK_FORMAT_R16G16_SFLOAT, m_Width, m_Height);
}

void SVGFDenoiser::DestroyImages()
{
    // The sets go back to the free list before the signals holding their handles are cleared.
    // Without this, each resize would use up places until SignalFor had none left to give.
    for (const std::unique_ptr<Signal>& signal : m_Signals) {
        m_FreeSets.insert(m_FreeSets.end(), signal->sets.begin(), signal->sets.end());
    }
    m_Signals.clear();
    m_VarianceImage.Destroy();
    m_PingImage.Destroy();
    m_PongImage.Destroy();
}

void SVGFDenoiser::Resize(uint32_t width, uint32_t height)
{
    if (width == m_Width && height == m_Height) {
        return;
    }
    // Before Initialize only the size is recorded, and Initialize then replaces it with its own
    // arguments.
    m_Width = width;
    m_Height = height;
    if (!m_Initialized) {
        return;
    }
    // The images may still be read by frames in flight.
    WaitContextIdle(m_Context);
    DestroyImages();
    if (!CreateImages()) {
        ORVEK_LOG_ERROR(RENDER, "SVGF denoiser: Failed to create its images (%ux%u)", width, height);
        // The denoiser stays initialised but has no images. SignalFor notices the missing ping
        // image and returns null, so denoise calls record nothing until a resize to a different
        // size succeeds.
        DestroyImages();
    }
}

// Only the flags change; images and sets stay, so no wait for the device is needed. The next call
// of each signal then reports no valid history to the shaders and moves its images to the general
// layout without keeping their contents.
void SVGFDenoiser::ResetHistory()
{
    for (const std::unique_ptr<Signal>& signal : m_Signals) {
        signal->historyValid = false;
    }
}

void SVGFDenoiser::Shutdown()
{
    DestroyImages();
    // Has to follow DestroyImages, which puts the signals' sets back into this list; the handles
    // are of no use once m_Objects is reset below.
    m_FreeSets.clear();
    m_Temporal.Reset();
    m_Variance.Reset();
    m_Wavelet.Reset();
    m_CopyVisibility.Reset();
    m_CopyRadiance.Reset();
    m_Objects.Reset();
    m_Sampler.Destroy();
    m_Initialized = false;
}

void SVGFDenoiser::SetIterations(int32_t iterations)
{
    // Zero is a valid count and skips the wavelet loop. A request for 20 becomes 16 and one for -1
    // becomes 0, with a warning only the first time.
    const int32_t kept = std::clamp(iterations, 0, kMaxIterations);
    if (kept != iterations && !m_WarnedIterations) {
        m_WarnedIterations = true;
        ORVEK_LOG_WARN(RENDER, "SVGF denoiser: %d wavelet iterations asked for, kept at %d", iterations, kept);
    }
    m_Iterations = kept;
}

void SVGFDenoiser::SetTemporalAlpha(float alpha)
{
    // std::clamp would pass a NaN through, because every comparison with it is false. Infinities
    // are ignored too, not clamped to an end of the range.
    if (std::isfinite(alpha)) {
        m_TemporalAlpha = std::clamp(alpha, 0.0f, 1.0f);
    }
}

// Only looks the signal up and, unlike SignalFor, never makes one; an unknown output counts as
// having no history.
bool SVGFDenoiser::HasHistory(VkImageView output) const
{
    for (const std::unique_ptr<Signal>& signal : m_Signals) {
        if (signal->output == output) {
            return signal->historyValid;
        }
    }
    return false;
}

// Signals are keyed by the view handle and are not dropped one by one. Each new output view
// therefore takes one of the kMaxSignals places until a resize to another size or a shutdown gives
// them all back.
SVGFDenoiser::Signal* SVGFDenoiser::SignalFor(VkImageView output)
{
    for (const std::unique_ptr<Signal>& signal : m_Signals) {
        if (signal->output == output) {
            return signal.get();
        }
    }
    // A signal needs a full group of kFramesInFlight sets. The image test also covers the state
    // after a failed resize, when sets are free but there is nothing to filter into.
    if (m_FreeSets.size() < kFramesInFlight || m_PingImage.GetImage() == VK_NULL_HANDLE) {
        if (!m_WarnedSignals) {
            m_WarnedSignals = true;
            ORVEK_LOG_WARN(RENDER, "SVGF denoiser: no room for another signal (%u at most)", kMaxSignals);
        }
        return nullptr;
    }
    auto signal = std::make_unique<Signal>(m_Context);
    // The images are made before any set is taken, so a failure here leaves the free list
    // untouched and a later call can try again.
    if (!CreateSignalImages(*signal)) {
        if (!m_WarnedSignals) {
            m_WarnedSignals = true;
            ORVEK_LOG_WARN(RENDER, "SVGF denoiser: Failed to create a signal's history images");
        }
        return nullptr;
    }
    signal->output = output;
    for (VkDescriptorSet& set : signal->sets) {
        set = m_FreeSets.back();
        m_FreeSets.pop_back();
    }
    // The signals are held by pointer, so the address returned stays valid when the vector grows.
    m_Signals.push_back(std::move(signal));
    return m_Signals.back().get();
}

// Visibility and radiance go through the same passes; the last argument only sets flag bit 0 and
// picks the copy pipeline that matches the output's format.
void SVGFDenoiser::DenoiseVisibility(VkCommandBuffer commandBuffer, const RTSampledView& input,
                                     const RTSampledView& depth, const RTSampledView& normal,
                                     const RTSampledView& motion, VkImageView output)
{
    RunPasses(commandBuffer, input, depth, normal, motion, output, true);
}

void SVGFDenoiser::DenoiseRadiance(VkCommandBuffer commandBuffer, const RTSampledView& input,
                                   const RTSampledView& depth, const RTSampledView& normal, const RTSampledView& motion,
                                   VkImageView output)
{
    RunPasses(commandBuffer, input, depth, normal, motion, output, false);
}

void SVGFDenoiser::WriteSet(VkDescriptorSet set, const Signal& signal, const RTSampledView& input,
                            const RTSampledView& depth, const RTSampledView& normal, const RTSampledView& motion) const
{
    const VkSampler sampler = m_Sampler.GetSampler();
    const VkImageLayout general = VK_IMAGE_LAYOUT_GENERAL;
    // The position in this array is the binding number. The storage images are declared in the
    // general layout; RunPasses moves the internal ones there but not the output, so the caller
    // must have the output in that layout already.
    const VkDescriptorImageInfo infos[kFilterBindingCount] = {{sampler, input.view, input.layout},
                                                              {sampler, depth.view, depth.layout},
                                                              {sampler, normal.view, normal.layout},
                                                              {sampler, motion.view, motion.layout},
                                                              {VK_NULL_HANDLE, signal.history.GetView(), general},
                                                              {VK_NULL_HANDLE, signal.moments.GetView(), general},
                                                              {VK_NULL_HANDLE, m_VarianceImage.GetView(), general},
                                                              {VK_NULL_HANDLE, m_PingImage.GetView(), general},
                                                              {VK_NULL_HANDLE, m_PongImage.GetView(), general},
                                                              {VK_NULL_HANDLE, signal.output, general}};
    VkWriteDescriptorSet writes[kFilterBindingCount]{};
    for (uint32_t binding = 0; binding < kFilterBindingCount; ++binding) {
        writes[binding].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[binding].dstSet = set;
        writes[binding].dstBinding = binding;
        writes[binding].descriptorCount = 1;
        writes[binding].descriptorType =
            binding < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[binding].pImageInfo = &infos[binding];
    }
    vkUpdateDescriptorSets(m_Context->device, kFilterBindingCount, writes, 0, nullptr);
}

void SVGFDenoiser::RunPasses(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                             const RTSampledView& normal, const RTSampledView& motion, VkImageView output,
                             bool visibility)
{
    // A missing handle makes the call do nothing: no signal is made and no history changes.
    if (!m_Initialized || commandBuffer == VK_NULL_HANDLE || input.view == VK_NULL_HANDLE ||
        depth.view == VK_NULL_HANDLE || normal.view == VK_NULL_HANDLE || motion.view == VK_NULL_HANDLE ||
        output == VK_NULL_HANDLE) {
        return;
    }
    Signal* signal = SignalFor(output);
    if (signal == nullptr) {
        return;
    }
    // The sets are used in turn, so with two frames in flight the calls take 0, 1, 0, 1. This
    // keeps a set from being rewritten while in use as long as each output is denoised once per
    // frame.
    const VkDescriptorSet set = signal->sets[signal->nextSet];
    signal->nextSet = (signal->nextSet + 1) % kFramesInFlight;
    WriteSet(set, *signal, input, depth, normal, motion);

    // The shared images are rewritten whole by every call; the signal's history is kept once it is valid.
    ComputeImageToGeneral(commandBuffer, m_VarianceImage.GetImage(), false);
    ComputeImageToGeneral(commandBuffer, m_PingImage.GetImage(), false);
    ComputeImageToGeneral(commandBuffer, m_PongImage.GetImage(), false);
    // Old contents are kept only when the history is valid; on a first call or after a reset there
    // is nothing worth preserving.
    ComputeImageToGeneral(commandBuffer, signal->history.GetImage(), signal->historyValid);
    ComputeImageToGeneral(commandBuffer, signal->moments.GetImage(), signal->historyValid);

    SVGFPushConstants push;
    push.temporalAlpha = m_TemporalAlpha;
    push.sigmaDepth = m_SigmaDepth;
    push.sigmaNormal = m_SigmaNormal;
    push.sigmaLuminance = m_SigmaLuminance;
    // A visibility signal with history gives 1 | 2 = 3, while a radiance signal on its first call
    // gives 0.
    push.flags = (visibility ? 1 : 0) | (signal->historyValid ? 2 : 0);
    const VkPipelineLayout layout = m_Objects.pipelineLayout.Get();
    // Rounds up to whole groups of 8 pixels: a height of 1080 gives 1087 / 8 = 135 groups, and
    // 1081 gives 136.
    const uint32_t groupsX = (m_Width + 7) / 8;
    const uint32_t groupsY = (m_Height + 7) / 8;
    // Captures push by reference, so each run records the values it holds at that moment; later
    // edits do not reach dispatches already recorded. The barrier after each dispatch lets the
    // next pass see what this one wrote.
    auto run = [&](VkPipeline pipeline) {
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdPushConstants(commandBuffer, layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), &push);
        vkCmdDispatch(commandBuffer, groupsX, groupsY, 1);
        ComputeToComputeBarrier(commandBuffer);
    };
    // One bind is enough, because all five pipelines are created with the same layout and the set
    // stays bound when the pipeline changes.
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
    run(m_Temporal.Get());
    run(m_Variance.Get());
    // The spacing doubles with each step: five iterations use 1, 2, 4, 8 and 16. The limit of 16
    // iterations keeps the largest shift at 1 << 15 = 32768. The index also tells the shader which
    // of ping and pong to read and which to write.
    for (int32_t i = 0; i < m_Iterations; ++i) {
        push.stepSize = 1 << i;
        push.iteration = i;
        run(m_Wavelet.Get());
    }
    // The last step wrote pong when its index was even; without steps the temporal result is in ping.
    push.stepSize = 0;
    // For the copy pass this field selects the source, 1 for pong and 0 for ping. Five iterations
    // end at index 4, which is even, so 1; four end at index 3, so 0; none gives 0.
    push.iteration = m_Iterations > 0 && (m_Iterations - 1) % 2 == 0 ? 1 : 0;
    run(visibility ? m_CopyVisibility.Get() : m_CopyRadiance.Get());
    // Set while recording, not after execution, so the next call for this output relies on this
    // command buffer having been submitted first.
    signal->historyValid = true;
}

} // namespace Orvek::Renderer
