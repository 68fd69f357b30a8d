#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/ShadowDepthStart.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanContext;

/// What the cascaded shadow map is built with.
struct ShadowMapConfig {
    uint32_t resolution = 2048;    ///< texels per side of each cascade, clamped to 512..4096
    uint32_t cascadeCount = 4;     ///< at most kMaxCascades
    float shadowDistance = 100.0f; ///< far end of the last cascade (capped at the camera's far plane)
    float splitLambda = 0.75f;     ///< 1 logarithmic splits, 0 uniform
    float bias = 0.001f;
    /// Undefined: a cascade holds depth only from its first pass on; ClearUndrawnCascades clears the others.
    ShadowDepthStart start = ShadowDepthStart::Cleared;
};

/// Split distances and light view-projections of the cascades, as computed from one camera.
struct CascadeSet {
    static constexpr uint32_t kMaxCascades = 4;
    float splits[kMaxCascades] = {0.0f, 0.0f, 0.0f, 0.0f};
    Math::Matrix4 lightViewProj[kMaxCascades];
};

/// What the cascades are fitted to: the camera's matrices and planes and the light's travel direction.
struct CascadeInput {
    Math::Matrix4 view;
    Math::Matrix4 projection;
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    Math::Vector3 lightDirection{0.0f, -1.0f, 0.0f};
    float shadowDistance = 100.0f;
    float splitLambda = 0.75f;
    uint32_t resolution = 2048;
    uint32_t cascadeCount = 4;
};

/// Fits each cascade's orthographic light projection around its slice of the camera frustum, snapped to
/// whole texels so it stays still while the camera moves less than a texel. False (out untouched) for a
/// camera with near <= 0 or far <= near, or for input that would give a non-finite matrix.
bool ComputeCascades(const CascadeInput& input, CascadeSet& out);

/// The directional light's cascaded shadow map: one D32 layer per cascade, a depth-only render pass, a
/// framebuffer per cascade and a comparison sampler. The main pass samples the array view in
/// DEPTH_STENCIL_READ_ONLY_OPTIMAL, which every layer is in from creation on (cleared to depth 1, lit, unless the
/// config starts it Undefined; a rebuilt image always starts cleared).
class ShadowMap {
public:
    static constexpr uint32_t kMaxCascades = CascadeSet::kMaxCascades;
    static constexpr uint32_t kMinResolution = 512;
    static constexpr uint32_t kMaxResolution = 4096;

    /// context is not owned.
    explicit ShadowMap(VulkanContext* context);
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    /// Builds every Vulkan object; true at once when already initialised. False (logged) leaves it uninitialised.
    bool Initialize(const ShadowMapConfig& config);
    /// Waits for the device and releases everything; may be repeated.
    void Shutdown();
    /// Rebuilds the image at the new size (clamped to 512..4096). On failure it rebuilds at the old size; when
    /// that fails too the map is released and false returned (the caller switches shadows off). Both logged.
    bool SetResolution(uint32_t newResolution);

    /// Begins cascade cascadeIndex's render pass (cleared to depth 1); inline contents also set the viewport and
    /// scissor, secondary contents leave them to the secondary buffers. Nothing for an index past the count.
    /// With area, only that rectangle is drawn (the scissor is the area) and the texels outside it keep their
    /// depth; area must lie inside the map. It is cleared to depth 1 unless clearArea is false: then it keeps
    /// its depth too, for ClearCascadeArea to clear the parts drawn again. A cascade's first pass since an
    /// Undefined start clears the whole map whatever the area (the scissor is still the area): outside it there
    /// is no depth to keep yet.
    void BeginCascade(VkCommandBuffer commandBuffer, uint32_t cascadeIndex, VkSubpassContents contents,
                      const VkRect2D* area = nullptr, bool clearArea = true);
    /// Inside a cascade begun with inline contents: clears rect (in the render area) to depth 1 and makes it the
    /// scissor.
    void ClearCascadeArea(VkCommandBuffer commandBuffer, const VkRect2D& rect) const;
    void EndCascade(VkCommandBuffer commandBuffer);
    /// Outside a render pass: clears to depth 1 every cascade that no BeginCascade has begun since an Undefined
    /// start, so whatever samples it next reads it lit; nothing once every cascade has been begun.
    void ClearUndrawnCascades(VkCommandBuffer commandBuffer);

    /// Recomputes the splits and matrices from the camera; false keeps the last ones (bad camera or light).
    bool UpdateCascades(const Math::Matrix4& cameraView, const Math::Matrix4& cameraProjection, float nearPlane,
                        float farPlane, const Math::Vector3& lightDirection);
    /// Records that cascade index was rendered with its current matrix: the main pass samples it with that one.
    void MarkCascadeRendered(uint32_t index);

    float GetCascadeSplit(uint32_t index) const { return index < kMaxCascades ? m_Cascades.splits[index] : 0.0f; }
    /// The matrix of the last update; identity past the count.
    const Math::Matrix4& GetLightSpaceMatrix(uint32_t index) const;
    /// The matrix the cascade's current depth was rendered with; identity past the count.
    const Math::Matrix4& GetRenderedLightSpaceMatrix(uint32_t index) const;

    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetResolution() const { return m_Resolution; }
    uint32_t GetCascadeCount() const { return m_CascadeCount; }
    VkImageView GetArrayView() const { return m_Image.GetView(); }
    VkSampler GetSampler() const { return m_Sampler.GetSampler(); }
    VkRenderPass GetRenderPass() const { return m_RenderPass.Get(); }
    VkFramebuffer GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    /// The framebuffer BeginCascade would begin for index; null past the count.
    VkFramebuffer GetCascadeFramebuffer(uint32_t index) const
    {
        return index < m_CascadeCount ? m_Framebuffers[index].Get() : VK_NULL_HANDLE;
    }
    /// The array view and sampler in the layout the main set samples them in.
    VkDescriptorImageInfo GetDescriptorInfo() const;

    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float distance) { m_ShadowDistance = distance; }
    float GetStrength() const { return m_Strength; }
    void SetStrength(float strength) { m_Strength = strength; }
    float GetSoftness() const { return m_Softness; }
    void SetSoftness(float softness) { m_Softness = softness; }
    float GetBias() const { return m_Bias; }

    /// Test seam: the next count creations of the depth image fail as a driver refusal would.
    void FailNextDepthImagesForTesting(uint32_t count) { m_FailDepthImages = count; }

private:
    bool CreateDepthResources();
    bool CreateRenderPass();
    bool CreateFramebuffers();
    bool CreateSampler();
    /// Clears every layer to depth 1 and leaves it in the layout the main set samples.
    /// The image, its views and framebuffers (not the pass or sampler), after the device is idle.
    void DestroyImageResources();
    /// Image resources, framebuffers and the start (clear or layout only) at m_Resolution.
    bool BuildImageResources(ShadowDepthStart start);

    VulkanContext* m_Context;
    uint32_t m_Resolution = 2048;
    uint32_t m_CascadeCount = 4;
    float m_ShadowDistance = 100.0f;
    float m_SplitLambda = 0.75f;
    float m_Bias = 0.001f;
    float m_Strength = 1.0f;
    float m_Softness = 0.0f;
    VulkanImage m_Image; ///< one layer per cascade, a view of each
    std::array<VulkanOwned<VkFramebuffer>, kMaxCascades> m_Framebuffers;
    VkFramebuffer m_CurrentFramebuffer = VK_NULL_HANDLE;
    VulkanOwned<VkRenderPass> m_RenderPass;
    VulkanOwned<VkRenderPass> m_KeepRenderPass; ///< the same pass keeping the texels outside its area
    VulkanOwned<VkRenderPass> m_LoadRenderPass; ///< and one keeping every texel
    VulkanSampler m_Sampler;
    CascadeSet m_Cascades;
    Math::Matrix4 m_Rendered[kMaxCascades];
    bool m_Initialized = false;
    uint32_t m_UndrawnCascades = 0; ///< bit i: cascade i holds no depth yet (an Undefined start)
    uint32_t m_FailDepthImages = 0;
};

} // namespace Orvek::Renderer
