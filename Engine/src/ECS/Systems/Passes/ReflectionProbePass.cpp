/*
 * Decides which probe cube map the scene's descriptor sets point at, and fills the probe part of
 * the lighting record. The choice and the write are kept apart: FillLighting only notes the wanted
 * cube map in m_Wanted, and BeginFrame later writes it into the sets of the frame slot that is
 * starting. m_Held remembers the view each set names, which lets unchanged sets be skipped and
 * lets OnCubemapReleased find the sets that name a cube map about to go. Initialize makes the
 * fallback cube that stands in whenever nothing is wanted; Start makes the probe objects, without
 * which FillLighting does nothing.
 */
#include "ECS/Systems/Passes/ReflectionProbePass.h"

#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "Logging/Logger.h"
#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/Vulkan/FramesInFlight.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

// Keeps references, not copies, so sets put into the vectors after construction are seen by
// BeginFrame and OnCubemapReleased.
ReflectionProbePass::ReflectionProbePass(const std::vector<VkDescriptorSet>& frameSets,
                                         const std::vector<VkDescriptorSet>& offscreenSets)
    : m_FrameSets(frameSets), m_OffscreenSets(offscreenSets)
{
}

ReflectionProbePass::~ReflectionProbePass() { Shutdown(); }

void ReflectionProbePass::Initialize(const ScenePassSetup& setup)
{
    m_Context = setup.context;
    // An existing fallback is kept when this is called again. A failure is logged and not passed
    // on to the caller.
    if (m_Context != nullptr && m_Fallback.GetView() == VK_NULL_HANDLE && !CreateFallback()) {
        ORVEK_LOG_ERROR(RENDER, "ReflectionProbePass: Failed to create the fallback probe cube map");
    }
}

bool ReflectionProbePass::CreateFallback()
{
    // A cube sampler needs a cube view even where no probe is sampled.
    Renderer::ImageDesc desc;
    // A cube view needs six layers, one per face, and the transfer usage is there for the clear
    // below.
    desc.shape = Renderer::ImageShape::Cube;
    desc.layers = 6;
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    Renderer::SamplerDesc sampler;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (!m_Fallback.Create(m_Context, desc) || !m_FallbackSampler.Create(m_Context, sampler)) {
        m_Fallback.Destroy();
        m_FallbackSampler.Destroy();
        return false;
    }
    Renderer::OneTimeCommands commands(m_Context);
    if (!commands.Begin("fallback probe cube map")) {
        return false;
    }
    // The barrier spans all six faces and is used twice: first to make the new image a clear
    // target, then, with layouts and access masks changed, to hand it to the fragment shader.
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = m_Fallback.GetImage();
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 6};
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    const VkCommandBuffer commandBuffer = commands.GetCommandBuffer();
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    // Black, so a shader that samples the fallback gets no reflected light from it.
    const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
    vkCmdClearColorImage(commandBuffer, barrier.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1,
                         &barrier.subresourceRange);
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    return commands.SubmitAndWait();
}

void ReflectionProbePass::Start(const ScenePassSetup& setup)
{
    Renderer::VulkanContext* context = setup.context;
    m_SHProbes = std::make_unique<Renderer::SHProbeSet>();
    m_Probes = std::make_unique<Renderer::ReflectionProbeSystem>();
    m_Probes->Initialize(context);
    // The callback captures this, which holds because the pass owns the probe system and drops it
    // in Shutdown.
    m_Probes->SetCubemapReleasedCallback([this](VkImageView view) { OnCubemapReleased(view); });
    m_GPUProbes = std::make_unique<Renderer::GPUProbeList>();
}

void ReflectionProbePass::Shutdown()
{
    // The probes go before the fallback: releasing a cube map can call OnCubemapReleased, which
    // writes the fallback's view and sampler into the sets, so both must still exist.
    if (m_Probes) {
        m_Probes->Shutdown();
        m_Probes.reset();
    }
    m_SHProbes.reset();
    m_GPUProbes.reset();
    m_Wanted = {};
    m_Held.clear();
    m_FallbackSampler.Destroy();
    m_Fallback.Destroy();
}

bool ReflectionProbePass::HasPendingBakes() const { return m_Probes && m_Probes->HasPendingBakes(); }

void ReflectionProbePass::ProcessPendingBakes(World* world, Renderer::IProbeBakeHost& host)
{
    if (m_Probes) {
        m_Probes->ProcessPendingBakes(world, &host);
    }
}

void ReflectionProbePass::FillLighting(std::span<const Renderer::PlacedReflectionProbe> probes,
                                       const Math::Vector3& cameraPosition, Renderer::LightingUBO& lighting)
{
    if (!m_Probes || !m_SHProbes) {
        return;
    }
    // The normal points straight up, so the view gets one irradiance value for its camera
    // position, not one per surface.
    const Math::Vector3 irradiance =
        Renderer::ReflectionProbeSystem::EvaluateSH(*m_SHProbes, cameraPosition, {0.0f, 1.0f, 0.0f});
    lighting.shProbeIrradiance = {irradiance.x, irradiance.y, irradiance.z, 1.0f};
    const Renderer::ReflectionProbeResult probe = m_Probes->FindProbeForEntity(probes, cameraPosition);
    // Written as a negated comparison so that a NaN weight also counts as no probe. m_Wanted is
    // left alone: the sets may keep naming the last cube map while the zeroed fields, weight
    // included, tell the shader that no probe applies.
    if (!(probe.weight > 0.0f)) {
        lighting.reflectionProbePosition = {};
        lighting.reflectionProbeBoxMin = {};
        lighting.reflectionProbeBoxMax = {};
        return;
    }
    // The spare fourth components carry the scalars: weight beside the position, blend distance
    // beside the box minimum, cube-map flag beside the maximum.
    lighting.reflectionProbePosition = {probe.position[0], probe.position[1], probe.position[2], probe.weight};
    lighting.reflectionProbeBoxMin = {probe.boxMin[0], probe.boxMin[1], probe.boxMin[2], probe.blendDistance};
    lighting.reflectionProbeBoxMax = {probe.boxMax[0], probe.boxMax[1], probe.boxMax[2], probe.cubemapFlag};
    // The flag is a float used as a yes or no, hence the test against one half.
    if (probe.cubemapFlag > 0.5f && m_Probes->HasActiveBinding()) {
        UseProbeCubemap();
    }
}

void ReflectionProbePass::UseProbeCubemap()
{
    // Only notes the choice, since the current frame's sets may already be in use. With several
    // views in a frame the last one to get here wins, and a null view keeps the earlier choice.
    const VkDescriptorImageInfo& active = m_Probes->GetActiveBinding();
    if (active.imageView != VK_NULL_HANDLE) {
        m_Wanted = active;
    }
}

VkDescriptorImageInfo ReflectionProbePass::FallbackInfo() const
{
    return {m_FallbackSampler.GetSampler(), m_Fallback.GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

VkDescriptorImageInfo ReflectionProbePass::FallbackWrittenTo(VkDescriptorSet set)
{
    // Recorded before the write happens, so the caller must put the returned info into the set's
    // binding; otherwise Hold would later take the set as already up to date.
    m_Held[set] = m_Fallback.GetView();
    return FallbackInfo();
}

VkImageView ReflectionProbePass::HeldView(VkDescriptorSet set) const
{
    // Uses find rather than the index operator, so that asking about an unknown set does not add
    // an entry for it.
    const auto found = m_Held.find(set);
    return found != m_Held.end() ? found->second : VK_NULL_HANDLE;
}

void ReflectionProbePass::Hold(VkDescriptorSet set, const VkDescriptorImageInfo& info)
{
    if (set == VK_NULL_HANDLE || m_Context == nullptr || info.imageView == VK_NULL_HANDLE) {
        return;
    }
    // A set not seen before gets a null entry here, which differs from the non-null view and so
    // forces the first write. The reference is updated after the write to keep the map in step
    // with the descriptor.
    VkImageView& held = m_Held[set];
    if (held == info.imageView) {
        return;
    }
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = SCENE_BINDING_PROBE_CUBEMAP;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &info;
    vkUpdateDescriptorSets(m_Context->device, 1, &write, 0, nullptr);
    held = info.imageView;
}

void ReflectionProbePass::BeginFrame(uint32_t frameIndex)
{
    // With no probe chosen, or after the chosen cube map was released, the sets go back to the
    // fallback.
    const VkDescriptorImageInfo wanted = m_Wanted.imageView != VK_NULL_HANDLE ? m_Wanted : FallbackInfo();
    if (frameIndex < m_FrameSets.size()) {
        Hold(m_FrameSets[frameIndex], wanted);
    }
    // The off-screen sets lie grouped by frame: with 8 sets and 2 frames in flight perFrame is 4,
    // and frame 1 covers sets 4 to 7. Only this slot's group is touched, as another slot's sets
    // may still be in use by the GPU.
    const size_t perFrame = m_OffscreenSets.size() / Renderer::kFramesInFlight;
    for (size_t slot = 0; slot < perFrame; ++slot) {
        const size_t index = frameIndex * perFrame + slot;
        if (index < m_OffscreenSets.size()) {
            Hold(m_OffscreenSets[index], wanted);
        }
    }
}

void ReflectionProbePass::OnCubemapReleased(VkImageView view)
{
    // Forget the view first, or the next BeginFrame would write a destroyed cube map back into the
    // sets.
    if (m_Wanted.imageView == view) {
        m_Wanted = {};
    }
    // The device is idle: every set may be written, also those of the other frame slot.
    const VkDescriptorImageInfo fallback = FallbackInfo();
    for (const std::vector<VkDescriptorSet>* sets : {&m_FrameSets, &m_OffscreenSets}) {
        for (const VkDescriptorSet set : *sets) {
            if (HeldView(set) == view) {
                Hold(set, fallback);
            }
        }
    }
}

PassCounts ReflectionProbePass::Record(const ScenePassFrame& /*frame*/) { return {}; }

} // namespace Orvek::ECS
