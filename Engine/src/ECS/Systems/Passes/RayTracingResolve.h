#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "ECS/Systems/RayTracingSettings.h"
#include "Renderer/RayTracing/IDenoiser.h"

namespace Orvek::Renderer {
class OIDNDenoiser;
class OptiXDenoiser;
class RTCompositor;
class RTEffectPass;
class RTTemporalReuse;
class SVGFDenoiser;
class VulkanContext;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

/// The traced effects whose outputs are reused, denoised and composited; null for one that does not exist.
struct RTEffectOutputs {
    const Renderer::RTEffectPass* shadows = nullptr;
    const Renderer::RTEffectPass* ambientOcclusion = nullptr;
    const Renderer::RTEffectPass* reflections = nullptr;
    const Renderer::RTEffectPass* globalIllumination = nullptr;
    const Renderer::RTEffectPass* translucency = nullptr;
    const Renderer::RTEffectPass* caustics = nullptr;
};

/// What the temporal filters read beside each effect's output, each in the layout it is in during the frame's
/// traced work.
struct RTGuides {
    Renderer::RTSampledView depth;
    Renderer::RTSampledView normal;
    Renderer::RTSampledView motion;
};

/// The compositor's mask of the effects that exist and are enabled: 1 shadows, 2 reflections, 4 ambient
/// occlusion, 8 global illumination, 16 translucency, 32 caustics.
int32_t CompositeMaskOf(const RTEffectOutputs& outputs);

/// What follows the traced effects each frame: temporal reuse of their outputs, denoising and the composite
/// into the image at binding 1 of the shared set. Owns the SVGF denoiser (the vendor denoisers are never made
/// in this build), the temporal reuse and the compositor; each that fails to start is logged and left out.
class RayTracingResolve {
public:
    explicit RayTracingResolve(Renderer::VulkanContext* context);
    /// Temporal reuse, compositor, then the denoisers.
    ~RayTracingResolve();
    RayTracingResolve(const RayTracingResolve&) = delete;
    RayTracingResolve& operator=(const RayTracingResolve&) = delete;

    /// Creates the denoiser, the compositor (on the shared set's layout) and the temporal reuse.
    void Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout rayTracingSetLayout);
    /// The scene's values into the objects that exist; bad values are kept to their ranges or keep the old.
    void ApplySettings(const RayTracingSettings& settings);

    /// Makes the motion vectors readable by the frame's filters: the main pass leaves them shader-readable, but
    /// an image not drawn yet is cleared to no motion first (once per image).
    void PrepareMotion(VkCommandBuffer commandBuffer, VkImage velocity);
    void ApplyRTTemporalReuse(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs, const RTGuides& guides);
    void DenoiseRTOutputs(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs, const RTGuides& guides);
    /// The frame's temporal reuse and denoising: the guides are depth (read-only) and the motion vectors (made
    /// readable first) where they exist, else the placeholder view.
    void ResolveFrame(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs, VkImageView placeholder,
                      VkImageView depth, VkImage velocity, VkImageView velocityView);
    /// Nothing when no effect exists and is enabled.
    void CompositeRTOutputs(VkCommandBuffer commandBuffer, const RTEffectOutputs& outputs,
                            VkDescriptorSet rayTracingSet, uint32_t width, uint32_t height);

    /// The denoiser "rtDenoiserType" picks: OptiX (2) or OIDN (1) when it exists, else SVGF; null for none.
    Renderer::IDenoiser* ChooseDenoiser() const;
    Renderer::SVGFDenoiser* GetSVGFDenoiser() const { return m_SVGF.get(); }
    Renderer::RTTemporalReuse* GetTemporalReuse() const { return m_TemporalReuse.get(); }
    Renderer::RTCompositor* GetCompositor() const { return m_Compositor.get(); }
    uint32_t GetDenoiserType() const { return m_DenoiserType; }

private:
    Renderer::VulkanContext* m_Context;
    std::unique_ptr<Renderer::SVGFDenoiser> m_SVGF;
    std::unique_ptr<Renderer::OIDNDenoiser> m_OIDN;
    std::unique_ptr<Renderer::OptiXDenoiser> m_OptiX;
    std::unique_ptr<Renderer::RTCompositor> m_Compositor;
    std::unique_ptr<Renderer::RTTemporalReuse> m_TemporalReuse;
    uint32_t m_DenoiserType = 0;
    VkImage m_ClearedVelocity = VK_NULL_HANDLE;
};

} // namespace Orvek::ECS
