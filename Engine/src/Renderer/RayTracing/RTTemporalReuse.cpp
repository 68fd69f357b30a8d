/*
 * Blends the outputs of four ray-traced effects with their own past frames by recording one
 * compute dispatch per effect. Initialize must succeed first; until then a dispatch returns
 * without recording. The Process calls check the switches, then pick a history slot and one of two
 * pipelines, and Dispatch does the shared work of layouts, descriptors, push constants and
 * barrier. Each slot owns its history image and descriptor sets, while the confidence image,
 * sampler and pipeline layout are common to all four.
 */
#include "Renderer/RayTracing/RTTemporalReuse.h"

#include "Logging/Logger.h"
#include "Renderer/RayTracing/RTComputeShader.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

// Bindings 0 to 3 are the sampled inputs, 4 the history, 5 the output and 6 the confidence. The
// layout made in Initialize and the writes in Dispatch both split at binding 4, so they have to
// change together.
constexpr uint32_t kTemporalBindingCount = 7;

bool MakeHistoryImage(VulkanImage& image, VkFormat format, uint32_t width, uint32_t height)
{
    ImageDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    // Transfer source: the confidence can be read back, as the effects' outputs can.
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    // Vulkan does not allow an image with a zero extent, so such a size fails here before Create
    // is tried. Either failure ends in Destroy, leaving nothing half made.
    if (width > 0 && height > 0 && image.Create(desc)) {
        return true;
    }
    image.Destroy();
    return false;
}

} // namespace

RTTemporalReuse::RTTemporalReuse(VulkanContext* context) : m_Context(context), m_Confidence(context), m_Sampler(context)
{
    // The slots are filled once here and Release empties them without freeing them, so HasHistory
    // and Dispatch can dereference them without a null check, even before Initialize.
    for (std::unique_ptr<History>& history : m_History) {
        history = std::make_unique<History>(context);
    }
}

RTTemporalReuse::~RTTemporalReuse() { Release(); }

// The sets and the pipeline layout come first because both pipelines are built on that layout. A
// failure after that point goes through Release, so a later call starts from the beginning.
bool RTTemporalReuse::Initialize(uint32_t width, uint32_t height)
{
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return false;
    }
    // Stored before the steps that can fail, so the getters report the requested size even after a
    // failure. Dispatch derives its group counts from these values.
    m_Width = width;
    m_Height = height;
    std::vector<ComputeBinding> bindings;
    for (uint32_t binding = 0; binding < kTemporalBindingCount; ++binding) {
        bindings.push_back(
            {binding, binding < 4 ? ComputeBindingKind::CombinedImageSampler : ComputeBindingKind::StorageImage});
    }
    // A set per slot and frame in flight: the four dispatches of a frame each keep their own descriptors.
    std::vector<VkDescriptorSet*> sets;
    // Collects pointers into the histories, so that the handles land where Dispatch later picks
    // them up.
    for (std::unique_ptr<History>& history : m_History) {
        for (VkDescriptorSet& set : history->sets) {
            sets.push_back(&set);
        }
    }
    if (!m_Objects.CreateSets(m_Context, bindings, sizeof(RTTemporalReusePush), sets, {"RTTemporalReuse", "", true}) ||
        !CreateComputePipeline()) {
        Release();
        return false;
    }
    SamplerDesc sampler;
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    sampler.maxLod = 0.0f;
    bool images = m_Sampler.Create(sampler);
    for (std::unique_ptr<History>& history : m_History) {
        // After one failure the short circuit skips the remaining images, but the loop still
        // clears every valid flag.
        images = images && MakeHistoryImage(history->image, VK_FORMAT_R16G16B16A16_SFLOAT, width, height);
        history->valid = false;
    }
    images = images && MakeHistoryImage(m_Confidence, VK_FORMAT_R8_UNORM, width, height);
    if (!images) {
        ORVEK_LOG_ERROR(RENDER, "RTTemporalReuse: Failed to create its images (%ux%u)", width, height);
        Release();
        return false;
    }
    // A new image starts in an undefined layout, so the first dispatch has to move the confidence
    // image to the general one.
    m_ConfidenceReady = false;
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "RT Temporal Reuse initialized (%ux%u)", width, height);
    return true;
}

bool RTTemporalReuse::CreateComputePipeline()
{
    // Both pipelines use the same layout, which lets a slot's descriptor set be bound with either
    // of them. If the second pipeline fails, the first is left for Initialize to release.
    const VkPipelineLayout layout = m_Objects.pipelineLayout.Get();
    for (const auto& [pipeline, shader] : {std::pair{&m_SingleChannel, "rt_temporal_reuse_r16f.comp"},
                                           std::pair{&m_Colour, "rt_temporal_reuse_rgba16f.comp"}}) {
        EmbeddedPipelineStep failed = EmbeddedPipelineStep::None;
        pipeline->Reset(m_Context, CreateEmbeddedComputePipeline(m_Context, shader, layout, failed));
        if (failed == EmbeddedPipelineStep::Module) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create RT temporal reuse shader module");
            return false;
        }
        if (failed == EmbeddedPipelineStep::Pipeline) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create RT temporal reuse compute pipeline");
            return false;
        }
    }
    return true;
}

// Copes with a partly built object, since Initialize calls it on failure as well as the
// destructor. The set handles are cleared because m_Objects, which they came from, is reset too;
// nextSet may keep its value, as the ring can start anywhere.
void RTTemporalReuse::Release()
{
    for (std::unique_ptr<History>& history : m_History) {
        history->image.Destroy();
        history->valid = false;
        history->sets.fill(VK_NULL_HANDLE);
    }
    m_Confidence.Destroy();
    m_Sampler.Destroy();
    m_SingleChannel.Reset();
    m_Colour.Reset();
    m_Objects.Reset();
    m_ConfidenceReady = false;
    m_Initialized = false;
}

void RTTemporalReuse::ProcessShadows(VkCommandBuffer commandBuffer, const RTSampledView& input,
                                     const RTSampledView& depth, const RTSampledView& normal,
                                     const RTSampledView& motion, VkImageView output)
{
    if (enabled && reuseShadows) {
        // A skipped effect keeps its output exactly as the tracing pass left it. The last argument
        // selects the single-channel pipeline, which has to match the format of the output view.
        Dispatch(commandBuffer, input, depth, normal, motion, output, kShadows, true);
    }
}

void RTTemporalReuse::ProcessAO(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                                const RTSampledView& normal, const RTSampledView& motion, VkImageView output)
{
    if (enabled && reuseAO) {
        Dispatch(commandBuffer, input, depth, normal, motion, output, kAO, true);
    }
}

void RTTemporalReuse::ProcessReflections(VkCommandBuffer commandBuffer, const RTSampledView& input,
                                         const RTSampledView& depth, const RTSampledView& normal,
                                         const RTSampledView& motion, VkImageView output)
{
    if (enabled && reuseReflections) {
        // Reflections carry colour, so false selects the four-channel pipeline; global
        // illumination does the same with its own slot.
        Dispatch(commandBuffer, input, depth, normal, motion, output, kReflections, false);
    }
}

void RTTemporalReuse::ProcessGI(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                                const RTSampledView& normal, const RTSampledView& motion, VkImageView output)
{
    if (enabled && reuseGI) {
        Dispatch(commandBuffer, input, depth, normal, motion, output, kGI, false);
    }
}

void RTTemporalReuse::Dispatch(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                               const RTSampledView& normal, const RTSampledView& motion, VkImageView output, Slot slot,
                               bool singleChannel)
{
    // Returning before any state changes keeps the valid flag and the set ring in step with what
    // was really recorded.
    if (!m_Initialized || commandBuffer == VK_NULL_HANDLE || input.view == VK_NULL_HANDLE ||
        depth.view == VK_NULL_HANDLE || normal.view == VK_NULL_HANDLE || motion.view == VK_NULL_HANDLE ||
        output == VK_NULL_HANDLE) {
        return;
    }
    History& history = *m_History[slot];
    // The flag is false on a slot's first dispatch, when the image has no contents worth keeping,
    // and true once an earlier dispatch has written a history that must survive.
    ComputeImageToGeneral(commandBuffer, history.image.GetImage(), history.valid);
    // All slots share this image, so just the first dispatch after Initialize moves it. The flag
    // changes at recording time, so command buffers must be submitted in the order they were
    // recorded.
    if (!m_ConfidenceReady) {
        ComputeImageToGeneral(commandBuffer, m_Confidence.GetImage(), false);
        m_ConfidenceReady = true;
    }
    const VkDescriptorSet set = history.sets[history.nextSet];
    // The ring moves on by one per dispatch, which assumes one dispatch per slot and frame. A
    // second one in the same frame could rewrite a set the GPU is still reading, which Vulkan
    // forbids for ordinary sets.
    history.nextSet = (history.nextSet + 1) % kFramesInFlight;
    const VkSampler sampler = m_Sampler.GetSampler();
    const VkImageLayout general = VK_IMAGE_LAYOUT_GENERAL;
    // The array order is the binding order. The output is declared to be in the general layout but
    // is not moved there, so the caller must have done that already.
    const VkDescriptorImageInfo infos[kTemporalBindingCount] = {{sampler, input.view, input.layout},
                                                                {sampler, depth.view, depth.layout},
                                                                {sampler, normal.view, normal.layout},
                                                                {sampler, motion.view, motion.layout},
                                                                {VK_NULL_HANDLE, history.image.GetView(), general},
                                                                {VK_NULL_HANDLE, output, general},
                                                                {VK_NULL_HANDLE, m_Confidence.GetView(), general}};
    VkWriteDescriptorSet writes[kTemporalBindingCount]{};
    for (uint32_t binding = 0; binding < kTemporalBindingCount; ++binding) {
        writes[binding].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[binding].dstSet = set;
        writes[binding].dstBinding = binding;
        writes[binding].descriptorCount = 1;
        writes[binding].descriptorType =
            binding < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[binding].pImageInfo = &infos[binding];
    }
    // The writes come before the bind below, since updating an ordinary set after binding it would
    // invalidate the command buffer.
    vkUpdateDescriptorSets(m_Context->device, kTemporalBindingCount, writes, 0, nullptr);

    RTTemporalReusePush push;
    push.historyLength = historyLength;
    push.disocclusionThreshold = disocclusionThreshold;
    push.normalThreshold = normalThreshold;
    // The first shadow dispatch pushes 1 and later ones 3; for reflections the values are 0 and
    // then 2. Without bit 1 the shader knows that the history image holds nothing usable yet.
    push.flags = (history.valid ? 2 : 0) | (singleChannel ? 1 : 0);
    const VkPipelineLayout layout = m_Objects.pipelineLayout.Get();
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                      singleChannel ? m_SingleChannel.Get() : m_Colour.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
    vkCmdPushConstants(commandBuffer, layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), &push);
    // Rounds up so that a partial block at the right or bottom edge is still covered: 1920 x 1080
    // gives 240 x 135 groups, and a width of 1921 gives 241.
    vkCmdDispatch(commandBuffer, (m_Width + 7) / 8, (m_Height + 7) / 8, 1);
    // The next slot's dispatch binds the same confidence image, and later compute passes may read
    // the output, so these writes must be visible first.
    ComputeToComputeBarrier(commandBuffer);
    // Set last, because both the layout change and the pushed flags above need the value from
    // before this dispatch.
    history.valid = true;
}

} // namespace Orvek::Renderer
