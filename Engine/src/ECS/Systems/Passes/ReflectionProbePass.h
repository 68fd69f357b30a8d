#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "ECS/Systems/Passes/ScenePass.h"
#include "Math/Vector3.h"
#include "Renderer/GPUProbeList.h"
#include "Renderer/SHProbeSet.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {
class IProbeBakeHost;
struct PlacedReflectionProbe;
class ReflectionProbeSystem;
class VulkanContext;
struct LightingUBO;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class World;
struct ScenePassSetup;

/// The scene's reflection and irradiance probes: owns the probe system, the irradiance probe set and the
/// ray-traced passes' probe list, runs the queued bakes, fills each view's probe fields of the lighting record
/// and keeps binding 19 (the probe cube map) of the main sets.
///
/// A set's binding 19 is only written while no submitted frame can be using the set: a frame slot's sets take
/// the cube map chosen so far when that slot begins its next frame, and every set naming a cube map about to
/// be destroyed goes back to the fallback (a 1 x 1 black cube) while the device is idle.
class ReflectionProbePass : public IScenePass {
public:
    /// frameSets and offscreenSets are the render system's main sets (per frame, per off-screen slot and
    /// frame); they must outlive the pass.
    ReflectionProbePass(const std::vector<VkDescriptorSet>& frameSets,
                        const std::vector<VkDescriptorSet>& offscreenSets);
    ~ReflectionProbePass() override;
    ReflectionProbePass(const ReflectionProbePass&) = delete;
    ReflectionProbePass& operator=(const ReflectionProbePass&) = delete;

    /// Makes the fallback cube the sets hold until a probe's cube map is chosen.
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Compute; }
    /// Nothing: bakes run between frames and BeginFrame binds the chosen cube map.
    PassCounts Record(const ScenePassFrame& frame) override;
    /// Brings binding 19 of this frame slot's sets to the cube map chosen so far; the slot's fence has signalled.
    void BeginFrame(uint32_t frameIndex) override;
    /// Releases the probes' cube maps and the fallback; the device is idle.
    void Shutdown() override;

    /// The irradiance set, the probe system initialised on the context, the GPU probe list.
    void Start(const ScenePassSetup& setup) override;
    bool HasPendingBakes() const;
    /// Runs the queued bakes through host; nothing while its renderer has a frame in progress.
    void ProcessPendingBakes(World* world, Renderer::IProbeBakeHost& host);
    /// The probe fields of a view's lighting record at cameraPosition: the irradiance with normal (0, 1, 0)
    /// and the chosen probe of probes' position and weight, box and blend distance, cube-map flag (all 0 when
    /// none is chosen). Called only for views of a 3D scene.
    void FillLighting(std::span<const Renderer::PlacedReflectionProbe> probes, const Math::Vector3& cameraPosition,
                      Renderer::LightingUBO& lighting);
    /// Binding 19 of a newly written set: the fallback, remembered as what the set holds.
    VkDescriptorImageInfo FallbackWrittenTo(VkDescriptorSet set);

    /// The probe system; null before Start and after Shutdown.
    Renderer::ReflectionProbeSystem* GetProbeSystem() const { return m_Probes.get(); }
    /// The irradiance probes and the ray-traced passes' list (nothing in a game fills either).
    Renderer::SHProbeSet* GetSHProbes() const { return m_SHProbes.get(); }
    Renderer::GPUProbeList* GetGPUProbes() const { return m_GPUProbes.get(); }
    /// The view binding 19 of set holds; null for a set the pass has not seen written.
    VkImageView HeldView(VkDescriptorSet set) const;
    VkImageView GetFallbackView() const { return m_Fallback.GetView(); }

private:
    bool CreateFallback();
    /// Makes the probe system's active binding the one the sets take from now on.
    void UseProbeCubemap();
    void OnCubemapReleased(VkImageView view);
    /// Writes info into binding 19 of set when it holds another view.
    void Hold(VkDescriptorSet set, const VkDescriptorImageInfo& info);
    VkDescriptorImageInfo FallbackInfo() const;

    const std::vector<VkDescriptorSet>& m_FrameSets;
    const std::vector<VkDescriptorSet>& m_OffscreenSets;
    Renderer::VulkanContext* m_Context = nullptr;
    std::unique_ptr<Renderer::SHProbeSet> m_SHProbes;
    std::unique_ptr<Renderer::ReflectionProbeSystem> m_Probes;
    std::unique_ptr<Renderer::GPUProbeList> m_GPUProbes;
    Renderer::VulkanImage m_Fallback;
    Renderer::VulkanSampler m_FallbackSampler;
    VkDescriptorImageInfo m_Wanted{}; ///< what the sets take at their next frame; null view: the fallback
    std::unordered_map<VkDescriptorSet, VkImageView> m_Held;
};

} // namespace Orvek::ECS
