#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

/// The composite's push block (32 bytes).
struct RTCompositePush {
    float shadowStrength = 1.0f;
    float reflectionStrength = 0.5f;
    float aoStrength = 1.0f;
    float giStrength = 0.5f;
    int32_t enableFlags = 0; ///< 1 shadows, 2 reflections, 4 ambient occlusion, 8 global illumination
    float pad1 = 0.8f;
    float pad2 = 0.5f;
    int32_t pad3 = 0;
};
static_assert(sizeof(RTCompositePush) == 32);

/// Applies the traced shadows and ambient occlusion (multiplied) and reflections and global illumination (added)
/// to the image at binding 1 of the shared ray-tracing set, in place: one compute dispatch, recorded outside
/// any render pass.
class RTCompositor {
public:
    /// Bits of the enable flags.
    static constexpr int32_t kShadows = 1;
    static constexpr int32_t kReflections = 2;
    static constexpr int32_t kAO = 4;
    static constexpr int32_t kGI = 8;
    static constexpr int32_t kTranslucency = 16;
    static constexpr int32_t kCaustics = 32;

    explicit RTCompositor(VulkanContext* context) : m_Context(context) {}
    ~RTCompositor() { Shutdown(); }
    RTCompositor(const RTCompositor&) = delete;
    RTCompositor& operator=(const RTCompositor&) = delete;

    /// The pipeline on the shared set's layout; false (logged, nothing kept) when the layout, module or pipeline
    /// cannot be made. A second call on an initialised compositor changes nothing.
    bool Initialize(VkDescriptorSetLayout rayTracingSetLayout);
    /// Records the composite of width x height pixels with the shared set; nothing when not initialised.
    void Composite(VkCommandBuffer commandBuffer, VkDescriptorSet rayTracingSet, uint32_t width, uint32_t height,
                   int32_t enableFlags) const;
    void Shutdown();

    bool IsInitialized() const { return m_Initialized; }

    float shadowStrength = 1.0f;
    float reflectionStrength = 0.5f;
    float aoStrength = 1.0f;
    float giStrength = 0.5f;

private:
    VulkanContext* m_Context;
    float m_Factor1 = 0.8f; ///< pushed, read by no shader
    float m_Factor2 = 0.5f;
    VulkanOwned<VkPipeline> m_Pipeline;
    VulkanOwned<VkPipelineLayout> m_Layout;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
