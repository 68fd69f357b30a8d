/*
 * Records the work between the ray-traced effects and the lit image: each running effect's output
 * is first blended over time, then denoised, then combined by the compositor. The first two stages
 * write their result back into the effect's own output image, so each stage picks up what the one
 * before it left there, and a stage whose object is null drops out without breaking the chain.
 * ResolveFrame covers reuse and denoising; CompositeRTOutputs is a separate call that has to be
 * recorded after it. Settings are copied into the helper objects beforehand, so ApplySettings has
 * an effect only once Initialize has made them.
 */
#include "ECS/Systems/Passes/RayTracingResolve.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Renderer/RayTracing/RTCompositor.h"
#include "Renderer/RayTracing/RTEffectPass.h"
#include "Renderer/RayTracing/RTTemporalReuse.h"
#include "Renderer/RayTracing/SVGFDenoiser.h"
#include "Renderer/RayTracing/VendorDenoisers.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"

namespace Orvek::ECS {

namespace {

constexpr VkPipelineStageFlags kResolveTraceStages =
    VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// The one test that the mask, the reuse and the denoising share, so an effect left out of one is
// left out of the others. Null is checked first because RTEffectOutputs holds null for an effect
// that does not exist, and a pass that is enabled but has no output view counts as not running.
bool Runs(const Renderer::RTEffectPass* pass)
{
    return pass != nullptr && pass->enabled && pass->GetOutputView() != VK_NULL_HANDLE;
}

/// An effect's output read by a filter that writes it back: sampled in the general layout it stays in.
Renderer::RTSampledView InputOf(const Renderer::RTEffectPass& pass)
{
    return {pass.GetOutputView(), VK_IMAGE_LAYOUT_GENERAL};
}

/// The traced (and earlier filtered) writes of the outputs before the next filter reads and writes them.
void AfterTrace(VkCommandBuffer commandBuffer)
{
    // A global memory barrier is enough: the outputs stay in the general layout, so no image needs
    // a transition. The source stages name both ray tracing and compute because the last writer
    // may be the trace itself or an earlier filter; without the compute stage, denoising could
    // read an output before temporal reuse had finished writing it.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, kResolveTraceStages, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
}

} // namespace

// Each running effect adds its own bit, so shadows and global illumination alone give 1 | 8 = 9.
// Zero means there is nothing to composite, which CompositeRTOutputs uses to leave early.
int32_t CompositeMaskOf(const RTEffectOutputs& outputs)
{
    return (Runs(outputs.shadows) ? Renderer::RTCompositor::kShadows : 0) |
           (Runs(outputs.reflections) ? Renderer::RTCompositor::kReflections : 0) |
           (Runs(outputs.ambientOcclusion) ? Renderer::RTCompositor::kAO : 0) |
           (Runs(outputs.globalIllumination) ? Renderer::RTCompositor::kGI : 0) |
           (Runs(outputs.translucency) ? Renderer::RTCompositor::kTranslucency : 0) |
           (Runs(outputs.caustics) ? Renderer::RTCompositor::kCaustics : 0);
}

RayTracingResolve::RayTracingResolve(Renderer::VulkanContext* context) : m_Context(context) {}

// Defined here rather than in the header because the header only forward-declares the owned
// classes, and unique_ptr needs the complete types to delete them.
RayTracingResolve::~RayTracingResolve()
{
    m_TemporalReuse.reset();
    m_Compositor.reset();
    m_OptiX.reset();
    m_OIDN.reset();
    m_SVGF.reset();
}

void RayTracingResolve::Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout rayTracingSetLayout)
{
    // The three objects start independently: one that fails is reset to null, and the later
    // methods read null as "skip this stage". Without SVGF, for instance, ChooseDenoiser returns
    // null and the effects reach the compositor undenoised.
    m_SVGF = std::make_unique<Renderer::SVGFDenoiser>(m_Context);
    if (!m_SVGF->Initialize(width, height)) {
        ORVEK_LOG_WARN(RENDER, "SVGF Denoiser initialization failed");
        m_SVGF.reset();
    }
    // Neither vendor back-end is part of this build, so their placeholders are never made.
    m_Compositor = std::make_unique<Renderer::RTCompositor>(m_Context);
    if (!m_Compositor->Initialize(rayTracingSetLayout)) {
        ORVEK_LOG_WARN(RENDER, "RT Compositor initialization failed");
        m_Compositor.reset();
    }
    m_TemporalReuse = std::make_unique<Renderer::RTTemporalReuse>(m_Context);
    if (!m_TemporalReuse->Initialize(width, height)) {
        ORVEK_LOG_WARN(RENDER, "RT Temporal Reuse initialization failed");
        m_TemporalReuse.reset();
    }
}

void RayTracingResolve::ApplySettings(const RayTracingSettings& settings)
{
    // The type is stored unchecked; ChooseDenoiser maps a value it does not know to SVGF.
    m_DenoiserType = settings.denoiserType;
    if (m_SVGF) {
        m_SVGF->SetIterations(settings.denoiserIterations);
        m_SVGF->SetTemporalAlpha(settings.denoiserTemporalAlpha);
    }
    if (m_OIDN) {
        m_OIDN->SetQuality(settings.oidnQuality);
    }
    // A non-finite number falls back to the value the object already holds, so a bad setting
    // cannot put a NaN into the history. The history length is clamped after that: 1.5 becomes 1,
    // and NaN keeps the current length.
    if (Renderer::RTTemporalReuse* reuse = m_TemporalReuse.get()) {
        reuse->enabled = settings.temporalReuseEnabled;
        // Above 1 the history would grow without bound.
        reuse->historyLength =
            std::clamp(Math::FiniteOr(settings.temporalReuseHistoryLength, reuse->historyLength), 0.0f, 1.0f);
        reuse->disocclusionThreshold =
            Math::FiniteOr(settings.temporalReuseDisocclusionThreshold, reuse->disocclusionThreshold);
        reuse->normalThreshold = Math::FiniteOr(settings.temporalReuseNormalThreshold, reuse->normalThreshold);
        reuse->reuseShadows = settings.temporalReuseShadows;
        reuse->reuseReflections = settings.temporalReuseReflections;
        reuse->reuseAO = settings.temporalReuseAO;
        reuse->reuseGI = settings.temporalReuseGI;
    }
    if (Renderer::RTCompositor* compositor = m_Compositor.get()) {
        compositor->shadowStrength = Math::FiniteOr(settings.compositeShadowStrength, compositor->shadowStrength);
        compositor->reflectionStrength =
            Math::FiniteOr(settings.compositeReflectionStrength, compositor->reflectionStrength);
        compositor->aoStrength = Math::FiniteOr(settings.compositeAOStrength, compositor->aoStrength);
        compositor->giStrength = Math::FiniteOr(settings.compositeGIStrength, compositor->giStrength);
    }
}

void RayTracingResolve::PrepareMotion(VkCommandBuffer commandBuffer, VkImage velocity)
{
    if (velocity == VK_NULL_HANDLE) {
        return;
    }
    const VkImageLayout readable = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Only the last cleared image is remembered. The member starts as null and null images have
    // already returned, so the first image seen takes this branch, as does a new one after the
    // target is recreated.
    if (velocity != m_ClearedVelocity) {
        m_ClearedVelocity = velocity;
        // The undefined old layout discards whatever the image held, which is fine because the
        // clear overwrites it, and it is valid whatever layout the image was in. Nothing earlier
        // has to be waited for, hence the empty source access.
        Renderer::RecordImageBarrier(commandBuffer, velocity, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                                     VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // All-zero motion makes the filters look up the history at the same pixel. The range
        // covers one mip level and one layer.
        const VkClearColorValue still{};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(commandBuffer, velocity, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &still, 1, &range);
        Renderer::RecordImageBarrier(commandBuffer, velocity, VK_IMAGE_ASPECT_COLOR_BIT,
                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, readable, VK_ACCESS_TRANSFER_WRITE_BIT,
                                     VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        // The transition after the clear already made the image readable, so the barrier below is
        // not needed for it. That one keeps the layout and only makes the colour attachment writes
        // visible to compute.
        return;
    }
    // Written by the last frame's main pass.
    Renderer::RecordImageBarrier(commandBuffer, velocity, VK_IMAGE_ASPECT_COLOR_BIT, readable, readable,
                                 VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

void RayTracingResolve::ResolveFrame(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs,
                                     VkImageView placeholder, VkImageView depth, VkImage velocity,
                                     VkImageView velocityView)
{
    const VkImageLayout general = VK_IMAGE_LAYOUT_GENERAL;
    // Every guide starts as the placeholder, so the filters get a view to bind even when depth or
    // motion is missing; the normal guide stays the placeholder here. The placeholder must be in
    // the general layout, and depth in the read-only depth layout, when the filters run.
    RTGuides guides;
    guides.depth = {placeholder, general};
    guides.normal = {placeholder, general};
    guides.motion = {placeholder, general};
    if (depth != VK_NULL_HANDLE) {
        guides.depth = {depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
    }
    // The image decides whether motion is used, so velocityView must be a valid view of it
    // whenever velocity is not null. PrepareMotion has to be recorded before the filters that
    // sample the view.
    if (velocity != VK_NULL_HANDLE) {
        PrepareMotion(commandBuffer, velocity);
        guides.motion = {velocityView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
    // Reuse goes first because the denoiser then filters the accumulated result, read from the
    // same output images.
    ApplyRTTemporalReuse(commandBuffer, outputs, guides);
    DenoiseRTOutputs(commandBuffer, outputs, guides);
}

void RayTracingResolve::ApplyRTTemporalReuse(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs,
                                             const RTGuides& guides)
{
    Renderer::RTTemporalReuse* reuse = m_TemporalReuse.get();
    if (reuse == nullptr || !reuse->enabled) {
        return;
    }
    // One barrier serves the whole loop, as each step is handed the output of its own pass and not
    // that of another step.
    AfterTrace(commandBuffer);
    using Process = void (Renderer::RTTemporalReuse::*)(VkCommandBuffer, const Renderer::RTSampledView&,
                                                        const Renderer::RTSampledView&, const Renderer::RTSampledView&,
                                                        const Renderer::RTSampledView&, VkImageView);
    // The four Process methods share one signature, so a table of member pointers pairs each
    // effect with its method. Translucency and caustics have no entry and go to the denoiser
    // straight from the trace.
    const std::pair<const Renderer::RTEffectPass*, Process> steps[] = {
        {outputs.shadows, &Renderer::RTTemporalReuse::ProcessShadows},
        {outputs.ambientOcclusion, &Renderer::RTTemporalReuse::ProcessAO},
        {outputs.reflections, &Renderer::RTTemporalReuse::ProcessReflections},
        {outputs.globalIllumination, &Renderer::RTTemporalReuse::ProcessGI}};
    for (const auto& [pass, process] : steps) {
        if (Runs(pass)) {
            (reuse->*process)(commandBuffer, InputOf(*pass), guides.depth, guides.normal, guides.motion,
                              pass->GetOutputView());
        }
    }
}

Renderer::IDenoiser* RayTracingResolve::ChooseDenoiser() const
{
    // A vendor choice whose object is null falls through to SVGF and not to the other vendor: type
    // 2 without OptiX fails this test, fails the next because 2 is not 1, and ends at the last
    // return.
    if (m_DenoiserType == 2 && m_OptiX) {
        return m_OptiX.get();
    }
    if (m_DenoiserType == 1 && m_OIDN) {
        return m_OIDN.get();
    }
    return m_SVGF.get();
}

void RayTracingResolve::DenoiseRTOutputs(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs,
                                         const RTGuides& guides)
{
    Renderer::IDenoiser* denoiser = ChooseDenoiser();
    if (denoiser == nullptr) {
        return;
    }
    // Needed even after temporal reuse, whose compute writes to these same images must be visible
    // before the denoiser reads them.
    AfterTrace(commandBuffer);
    // The flag picks the filter: true sends shadows and ambient occlusion to DenoiseVisibility,
    // false sends the four others to DenoiseRadiance. A new effect needs an entry here and a bit
    // in CompositeMaskOf.
    const std::pair<const Renderer::RTEffectPass*, bool> steps[] = {
        {outputs.shadows, true},       {outputs.ambientOcclusion, true},
        {outputs.reflections, false},  {outputs.globalIllumination, false},
        {outputs.translucency, false}, {outputs.caustics, false}};
    for (const auto& [pass, visibility] : steps) {
        if (!Runs(pass)) {
            continue;
        }
        if (visibility) {
            denoiser->DenoiseVisibility(commandBuffer, InputOf(*pass), guides.depth, guides.normal, guides.motion,
                                        pass->GetOutputView());
        } else {
            denoiser->DenoiseRadiance(commandBuffer, InputOf(*pass), guides.depth, guides.normal, guides.motion,
                                      pass->GetOutputView());
        }
    }
}

void RayTracingResolve::CompositeRTOutputs(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs,
                                           VkDescriptorSet rayTracingSet, uint32_t width, uint32_t height)
{
    const int32_t mask = CompositeMaskOf(outputs);
    if (m_Compositor == nullptr || mask == 0) {
        return;
    }
    // Makes the last writes visible to the compositor, whether they came from the denoiser, from
    // reuse or, with both skipped, from the trace.
    AfterTrace(commandBuffer);
    m_Compositor->Composite(commandBuffer, rayTracingSet, width, height, mask);
}

} // namespace Orvek::ECS
