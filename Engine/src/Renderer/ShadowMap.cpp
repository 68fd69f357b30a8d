/*
 * Fits the directional light's cascades to slices of the camera frustum and owns the Vulkan
 * objects their depth is drawn into. Initialize makes the render passes and sampler, then the
 * image and framebuffers, which SetResolution can rebuild on their own. For a frame,
 * UpdateCascades recomputes the matrices, BeginCascade and EndCascade bracket the drawing of a
 * layer, and MarkCascadeRendered pins the matrix that layer was drawn with. m_UndrawnCascades
 * links building to drawing: it tells BeginCascade which layers hold no depth to keep yet.
 */
#include "Renderer/ShadowMap.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Math/Vector4.h"
#include "Renderer/ShadowDepthLayers.h"
#include "Renderer/Vulkan/VulkanAttachments.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"

namespace Orvek::Renderer {

namespace {

/// How far the light's depth range reaches past the slice, so casters between the light and the slice count.
constexpr float kDepthMargin = 50.0f;

/// NDC depth of the view-space point at distance ahead of the camera: the projection's own convention (0..1
/// or -1..1), so the frustum corners land on the planes whichever it uses.
float DepthAt(const Math::Matrix4& projection, float distance)
{
    // The camera looks down -z in view space, hence the negated distance.
    const Math::Vector4 clip = projection * Math::Vector4(0.0f, 0.0f, -distance, 1.0f);
    return clip.w != 0.0f ? clip.z / clip.w : 0.0f;
}

Math::Matrix4 LookAt(const Math::Vector3& eye, const Math::Vector3& centre, const Math::Vector3& up)
{
    return ShadowLookAt(eye, (centre - eye).Normalized(), up);
}

// The divide by w is what makes this work for the inverse view-projection, which yields points
// with w other than 1.
Math::Vector3 TransformPoint(const Math::Matrix4& matrix, const Math::Vector3& p)
{
    const Math::Vector4 r = matrix * Math::Vector4(p, 1.0f);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

} // namespace

bool ComputeCascades(const CascadeInput& input, CascadeSet& out)
{
    const float n = input.nearPlane;
    const float f = input.farPlane;
    const uint32_t count = std::min(input.cascadeCount, CascadeSet::kMaxCascades);
    // The comparisons are negated so that a NaN plane fails them too. A zero resolution would
    // divide by zero in the texel size below.
    if (!(n > 0.0f) || !(f > n) || !std::isfinite(f) || input.resolution == 0) {
        return false;
    }
    const Math::Matrix4 inverse = (input.projection * input.view).Inverse();
    if (!Math::IsFinite(inverse)) {
        return false;
    }
    const float nearDepth = DepthAt(input.projection, n);
    const float farDepth = DepthAt(input.projection, f);
    Math::Vector3 nearCorners[4];
    Math::Vector3 farCorners[4];
    // Both corner arrays use this order, so equal indices lie on the same frustum edge and far
    // minus near runs along it.
    const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        nearCorners[k] = TransformPoint(inverse, {xy[k][0], xy[k][1], nearDepth});
        farCorners[k] = TransformPoint(inverse, {xy[k][0], xy[k][1], farDepth});
    }
    const float length = input.lightDirection.Length();
    // A zero or NaN direction fails the length test and becomes straight down.
    const Math::Vector3 direction =
        length > 1.1920929e-7f ? input.lightDirection / length : Math::Vector3{0.0f, -1.0f, 0.0f};
    // An up vector parallel to the view direction gives a look-at no sideways axis, so a nearly
    // vertical light takes z as up.
    const Math::Vector3 up = std::fabs(direction.y) > 0.99f ? Math::Vector3{0, 0, 1} : Math::Vector3{0, 1, 0};

    // Starting from the caller's set keeps the entries past count as they were.
    CascadeSet result = out;
    const float d = std::min(input.shadowDistance, f);
    for (uint32_t i = 0; i < count; ++i) {
        const float p = static_cast<float>(i + 1) / static_cast<float>(count);
        // Blends a logarithmic split with a uniform one. With n 0.1, d 100, lambda 0.75 and four
        // cascades, the first split is 0.75 * 0.56 + 0.25 * 25.08, about 6.69; the last has p = 1,
        // where both terms agree on d.
        result.splits[i] = input.splitLambda * n * std::pow(d / n, p) + (1.0f - input.splitLambda) * (n + p * (d - n));
    }
    for (uint32_t k = 0; k < count; ++k) {
        // Each slice begins where the previous one ended, so no depth between the near plane and
        // the last split is left uncovered.
        const float start = k == 0 ? n : result.splits[k - 1];
        // Depth grows linearly along a frustum edge, so a split turns into a fraction of that
        // edge. The divisor uses f, not the shadow distance, because farCorners lie on the
        // camera's far plane: a split at 6.69 with planes 0.1 and 100 gives b of about 0.066.
        const float a = (start - n) / (f - n);
        const float b = (result.splits[k] - n) / (f - n);
        Math::Vector3 slice[8];
        for (int j = 0; j < 4; ++j) {
            const Math::Vector3 ray = farCorners[j] - nearCorners[j];
            slice[j] = nearCorners[j] + ray * a;
            slice[j + 4] = nearCorners[j] + ray * b;
        }
        // The light's view turns the world but does not follow the slice: a view that moved with the slice's
        // centre would move the texel grid with the camera and the snapping below would not hold.
        const Math::Matrix4 view = LookAt(Math::Vector3{}, direction, up);
        // The bounds start inverted so that the first corner replaces them. A NaN coordinate loses
        // every comparison and leaves them as they are.
        float minX = 1e9f, minY = 1e9f, minZ = 1e9f, maxX = -1e9f, maxY = -1e9f, maxZ = -1e9f;
        for (const Math::Vector3& corner : slice) {
            const Math::Vector3 l = TransformPoint(view, corner);
            minX = std::min(minX, l.x);
            maxX = std::max(maxX, l.x);
            minY = std::min(minY, l.y);
            maxY = std::max(maxY, l.y);
            minZ = std::min(minZ, l.z);
            maxZ = std::max(maxZ, l.z);
        }
        // Both axes step in texels of the larger extent and the centre moves in whole texels, so sub-texel
        // camera moves leave the projection (and the shadow edges) where they were.
        const float texel = std::max(maxX - minX, maxY - minY) / static_cast<float>(input.resolution);
        if (texel > 0.0f) {
            // Changes both ends in place. With a texel of 1, the range 0.3..10.5 has its centre
            // floored from 5.4 to 5 and its width of 10.2 rounded up to 11 texels, giving
            // -0.5..10.5.
            auto snap = [texel](float& lo, float& hi) {
                const float c = std::floor(((lo + hi) * 0.5f) / texel) * texel;
                const float half = std::ceil((hi - lo) / texel) * texel * 0.5f;
                lo = c - half;
                hi = c + half;
            };
            snap(minX, maxX);
            snap(minY, maxY);
        }
        // Also catches bounds still inverted because no corner gave a usable coordinate. An empty
        // extent would divide by zero in the projection.
        if (!(maxX > minX) || !(maxY > minY)) {
            return false;
        }
        // The light looks down -z, so the largest z is the nearest to it. With z from -30 to 10,
        // nearZ is 60 and range 140: z = 60 maps to depth 0 and z = -80 to depth 1.
        const float nearZ = maxZ + kDepthMargin;
        const float range = nearZ - (minZ - kDepthMargin);
        Math::Matrix4 projection;
        projection(0, 0) = 2.0f / (maxX - minX);
        projection(1, 1) = 2.0f / (maxY - minY);
        projection(2, 2) = -1.0f / range;
        projection(0, 3) = -(maxX + minX) / (maxX - minX);
        projection(1, 3) = -(maxY + minY) / (maxY - minY);
        projection(2, 3) = nearZ / range;
        result.lightViewProj[k] = projection * view;
        if (!Math::IsFinite(result.lightViewProj[k])) {
            return false;
        }
    }
    // Written only after the last cascade has passed, so a failure halfway cannot leave the caller
    // with a mix of old and new matrices.
    out = result;
    return true;
}

ShadowMap::ShadowMap(VulkanContext* context) : m_Context(context), m_Image(context), m_Sampler(context) {}

ShadowMap::~ShadowMap() { Shutdown(); }

// The render pass has to exist before BuildImageResources, whose framebuffers are created against
// it. Each failed step goes through Shutdown, which releases what the earlier steps made.
bool ShadowMap::Initialize(const ShadowMapConfig& config)
{
    // A second call ignores its config; Shutdown has to come first for a different one to take
    // effect.
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "ShadowMap: no Vulkan device");
        return false;
    }
    // The count is capped here because it indexes fixed arrays of kMaxCascades later on. A
    // resolution of 8192 becomes 4096.
    m_Resolution = std::clamp(config.resolution, kMinResolution, kMaxResolution);
    m_CascadeCount = std::min(config.cascadeCount, kMaxCascades);
    m_ShadowDistance = config.shadowDistance;
    m_SplitLambda = config.splitLambda;
    m_Bias = config.bias;
    ORVEK_LOG_INFO(RENDER, "Initializing cascaded shadow map (%ux%u, %u cascades)...", m_Resolution, m_Resolution,
                   m_CascadeCount);
    if (!CreateRenderPass()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map render pass");
        Shutdown();
        return false;
    }
    if (!CreateSampler()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow sampler");
        Shutdown();
        return false;
    }
    if (!BuildImageResources(config.start)) {
        Shutdown();
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Cascaded shadow map initialized");
    return true;
}

// Leaves partly built objects behind on failure; the callers release them, Initialize through
// Shutdown and SetResolution through DestroyImageResources.
bool ShadowMap::BuildImageResources(ShadowDepthStart start)
{
    // Bits left from an earlier image must not outlive it; a cleared start keeps the mask at zero.
    m_UndrawnCascades = 0;
    if (!CreateDepthResources()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map depth resources");
        return false;
    }
    if (!CreateFramebuffers()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map framebuffers");
        return false;
    }
    // A cascade count of zero still gets one layer, matching the image made in
    // CreateDepthResources.
    if (!StartShadowDepth(m_Context, m_Image.GetImage(), std::max(m_CascadeCount, 1u), start, "shadow map clear")) {
        return false;
    }
    if (start == ShadowDepthStart::Undefined) {
        // One bit per cascade: four cascades give (1 << 4) - 1 = 15.
        m_UndrawnCascades = (1u << m_CascadeCount) - 1u;
    }
    return true;
}

void ShadowMap::DestroyImageResources()
{
    // Nulled first because the framebuffer it names is about to be released.
    m_CurrentFramebuffer = VK_NULL_HANDLE;
    ReleaseAfterIdle(m_Context, m_Framebuffers, m_Image);
}

void ShadowMap::Shutdown()
{
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return;
    }
    m_CurrentFramebuffer = VK_NULL_HANDLE;
    ReleaseAfterIdle(m_Context, m_Framebuffers, m_Image, m_RenderPass, m_KeepRenderPass, m_LoadRenderPass, m_Sampler);
    m_Initialized = false;
}

// The old image is released before the new one is made, so the two never take up memory together.
// The price is that falling back means building the old size again, with its depth lost.
bool ShadowMap::SetResolution(uint32_t newResolution)
{
    if (!m_Initialized) {
        return false;
    }
    if (newResolution == m_Resolution) {
        return true;
    }
    const uint32_t clamped = std::clamp(newResolution, kMinResolution, kMaxResolution);
    const uint32_t old = m_Resolution;
    ORVEK_LOG_INFO(RENDER, "Changing shadow map resolution from %u to %u", old, clamped);
    DestroyImageResources();
    m_Resolution = clamped;
    // The main pass may sample the new image before the next cascades are drawn: it starts lit.
    if (BuildImageResources(ShadowDepthStart::Cleared)) {
        return true;
    }
    ORVEK_LOG_ERROR(RENDER, "Failed to recreate shadow map at resolution %u; keeping %u", clamped, old);
    // Clears away whatever the failed attempt did create before the second build.
    DestroyImageResources();
    m_Resolution = old;
    if (BuildImageResources(ShadowDepthStart::Cleared)) {
        // The map is usable again at the old size although the result is false; IsInitialized
        // tells this case from the released one below.
        return false;
    }
    // Views that no longer exist must not stay bound as if the map were usable.
    ORVEK_LOG_ERROR(RENDER, "Failed to rebuild shadow map at resolution %u: shadows disabled", old);
    Shutdown();
    return false;
}

bool ShadowMap::CreateDepthResources()
{
    // Each attempt uses up one count. During SetResolution, a count of 1 fails the new size and
    // lets the old one come back; a count of 2 fails both and ends in Shutdown.
    if (m_FailDepthImages > 0) {
        --m_FailDepthImages;
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map depth image");
        return false;
    }
    if (m_Image.Create(ShadowDepthImage(ImageShape::Flat, m_Resolution, std::max(m_CascadeCount, 1u)))) {
        return true;
    }
    switch (m_Image.GetFailedStep()) {
    case ImageCreateStep::MemoryType:
        ORVEK_LOG_ERROR(RENDER, "Failed to find suitable memory type for shadow map");
        break;
    case ImageCreateStep::Allocation:
    case ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "Failed to allocate shadow map memory"); break;
    case ImageCreateStep::View: ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map array view"); break;
    case ImageCreateStep::LayerView:
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map cascade view %u", m_Image.GetLayerViewCount());
        break;
    default: ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map depth image"); break;
    }
    return false;
}

// Only the first pass is required. The other two may stay null, and BeginCascade checks for that
// before using them.
bool ShadowMap::CreateRenderPass()
{
    m_RenderPass.Reset(m_Context, CreateShadowDepthRenderPass(m_Context->device));
    if (!m_RenderPass) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow render pass");
        return false;
    }
    // Without it every cascade is drawn whole.
    m_KeepRenderPass.Reset(m_Context, CreateShadowDepthRenderPass(m_Context->device, true));
    m_LoadRenderPass.Reset(m_Context, CreateShadowDepthRenderPass(m_Context->device, true, true));
    return true;
}

// The framebuffers are created against m_RenderPass but also begun with the keep and load passes.
// Vulkan allows this only between compatible passes, so those may differ in load and store
// operations and layouts but not in attachment format or sample count.
bool ShadowMap::CreateFramebuffers()
{
    for (uint32_t i = 0; i < m_CascadeCount; ++i) {
        m_Framebuffers[i].Reset(m_Context, CreateFramebuffer(m_Context->device, m_RenderPass.Get(),
                                                             {m_Image.GetLayerView(i)}, m_Resolution, m_Resolution));
        if (!m_Framebuffers[i]) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create shadow framebuffer for cascade %u", i);
            return false;
        }
    }
    return true;
}

bool ShadowMap::CreateSampler()
{
    if (!m_Sampler.Create(ShadowComparisonSampler())) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow sampler");
        return false;
    }
    return true;
}

void ShadowMap::BeginCascade(VkCommandBuffer commandBuffer, uint32_t cascadeIndex, VkSubpassContents contents,
                             const VkRect2D* area, bool clearArea)
{
    if (cascadeIndex >= m_CascadeCount || !m_Framebuffers[cascadeIndex]) {
        return;
    }
    const VkRenderPass keep = clearArea ? m_KeepRenderPass.Get() : m_LoadRenderPass.Get();
    // Without the matching pass the area is dropped altogether, scissor included: the whole map
    // gets cleared, so the whole map has to be drawn again.
    const bool areaOnly = area != nullptr && keep != VK_NULL_HANDLE;
    const uint32_t bit = 1u << cascadeIndex;
    // A first pass clears the whole map and draws inside the area's scissor: what a cleared start would give.
    const bool partial = areaOnly && (m_UndrawnCascades & bit) == 0;
    // Dropped when the pass is recorded, not when it runs, so the command buffer has to be
    // submitted for the mask to stay true. With mask 15, beginning cascade 2 leaves 11, and its
    // next pass can be partial.
    m_UndrawnCascades &= ~bit;
    const VkRect2D whole{{0, 0}, {m_Resolution, m_Resolution}};
    VkClearValue clear{};
    clear.depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = partial ? keep : m_RenderPass.Get();
    begin.framebuffer = m_Framebuffers[cascadeIndex].Get();
    begin.renderArea = partial ? *area : whole;
    // Passed for every choice of pass; Vulkan ignores it for an attachment that is loaded instead
    // of cleared.
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    vkCmdBeginRenderPass(commandBuffer, &begin, contents);
    // Stays set after EndCascade, until the next cascade begins or the image is released.
    m_CurrentFramebuffer = m_Framebuffers[cascadeIndex].Get();
    // With secondary contents the primary buffer may not record state commands inside the pass.
    // The viewport spans the full map even for an area, so geometry lands on the same texels as in
    // a whole draw and only the scissor narrows.
    if (contents == VK_SUBPASS_CONTENTS_INLINE) {
        const VkViewport viewport{0.0f, 0.0f, static_cast<float>(m_Resolution), static_cast<float>(m_Resolution),
                                  0.0f, 1.0f};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, areaOnly ? area : &whole);
    }
}

void ShadowMap::ClearCascadeArea(VkCommandBuffer commandBuffer, const VkRect2D& rect) const
{
    ClearDepthArea(commandBuffer, rect);
    // Confines the draws that follow to the texels just cleared. With several rectangles, each
    // needs its own call before its draws.
    vkCmdSetScissor(commandBuffer, 0, 1, &rect);
}

void ShadowMap::EndCascade(VkCommandBuffer commandBuffer) { vkCmdEndRenderPass(commandBuffer); }

// BeginCascade drops the bits as it goes, so a second call records nothing. If cascades 0 and 1 of
// four were already begun, the mask is 12 and only 2 and 3 get a pass.
void ShadowMap::ClearUndrawnCascades(VkCommandBuffer commandBuffer)
{
    for (uint32_t i = 0; i < m_CascadeCount; ++i) {
        if ((m_UndrawnCascades & (1u << i)) != 0) {
            // The whole pass's clear is its only work.
            BeginCascade(commandBuffer, i, VK_SUBPASS_CONTENTS_INLINE);
            EndCascade(commandBuffer);
        }
    }
}

// Reads the stored settings on each call, so a new SetShadowDistance value takes effect at the
// next update.
bool ShadowMap::UpdateCascades(const Math::Matrix4& cameraView, const Math::Matrix4& cameraProjection, float nearPlane,
                               float farPlane, const Math::Vector3& lightDirection)
{
    CascadeInput input;
    input.view = cameraView;
    input.projection = cameraProjection;
    input.nearPlane = nearPlane;
    input.farPlane = farPlane;
    input.lightDirection = lightDirection;
    input.shadowDistance = m_ShadowDistance;
    input.splitLambda = m_SplitLambda;
    input.resolution = m_Resolution;
    input.cascadeCount = m_CascadeCount;
    return ComputeCascades(input, m_Cascades);
}

// Call it after drawing the cascade and before the next UpdateCascades, which overwrites the
// current matrix. The copy lets a cascade that is not redrawn keep the matrix its depth belongs
// to.
void ShadowMap::MarkCascadeRendered(uint32_t index)
{
    if (index < kMaxCascades) {
        m_Rendered[index] = m_Cascades.lightViewProj[index];
    }
}

const Math::Matrix4& ShadowMap::GetLightSpaceMatrix(uint32_t index) const
{
    // Static because the method returns a reference, which must outlive the call.
    static const Math::Matrix4 kIdentity;
    return index < kMaxCascades ? m_Cascades.lightViewProj[index] : kIdentity;
}

const Math::Matrix4& ShadowMap::GetRenderedLightSpaceMatrix(uint32_t index) const
{
    static const Math::Matrix4 kIdentity;
    return index < kMaxCascades ? m_Rendered[index] : kIdentity;
}

// A successful SetResolution replaces the view, so a descriptor set written from an earlier result
// has to be written again.
VkDescriptorImageInfo ShadowMap::GetDescriptorInfo() const
{
    return {m_Sampler.GetSampler(), m_Image.GetView(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
}

} // namespace Orvek::Renderer
