#include "Renderer/ShadowMap.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Logging/Logger.h"
#include "Math/Vector4.h"
#include "Renderer/ShadowDepthLayers.h"
#include "Renderer/Vulkan/ImageMemory.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
/// How far the light's depth range reaches past the slice, so casters between the light and the slice count.
constexpr float kDepthMargin = 50.0f;

bool Finite(const Math::Matrix4& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float v) { return std::isfinite(v); });
}

/// NDC depth of the view-space point at distance ahead of the camera: the projection's own convention (0..1
/// or -1..1), so the frustum corners land on the planes whichever it uses.
float DepthAt(const Math::Matrix4& projection, float distance)
{
    const Math::Vector4 clip = projection * Math::Vector4(0.0f, 0.0f, -distance, 1.0f);
    return clip.w != 0.0f ? clip.z / clip.w : 0.0f;
}

Math::Matrix4 LookAt(const Math::Vector3& eye, const Math::Vector3& centre, const Math::Vector3& up)
{
    return ShadowLookAt(eye, (centre - eye).Normalized(), up);
}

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
    if (!(n > 0.0f) || !(f > n) || !std::isfinite(f) || input.resolution == 0) {
        return false;
    }
    const Math::Matrix4 inverse = (input.projection * input.view).Inverse();
    if (!Finite(inverse)) {
        return false;
    }
    const float nearDepth = DepthAt(input.projection, n);
    const float farDepth = DepthAt(input.projection, f);
    Math::Vector3 nearCorners[4];
    Math::Vector3 farCorners[4];
    const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        nearCorners[k] = TransformPoint(inverse, {xy[k][0], xy[k][1], nearDepth});
        farCorners[k] = TransformPoint(inverse, {xy[k][0], xy[k][1], farDepth});
    }
    const float length = input.lightDirection.Length();
    const Math::Vector3 direction =
        length > 1.1920929e-7f ? input.lightDirection / length : Math::Vector3{0.0f, -1.0f, 0.0f};
    const Math::Vector3 up = std::fabs(direction.y) > 0.99f ? Math::Vector3{0, 0, 1} : Math::Vector3{0, 1, 0};

    CascadeSet result = out;
    const float d = std::min(input.shadowDistance, f);
    for (uint32_t i = 0; i < count; ++i) {
        const float p = static_cast<float>(i + 1) / static_cast<float>(count);
        result.splits[i] = input.splitLambda * n * std::pow(d / n, p) + (1.0f - input.splitLambda) * (n + p * (d - n));
    }
    for (uint32_t k = 0; k < count; ++k) {
        const float start = k == 0 ? n : result.splits[k - 1];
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
            auto snap = [texel](float& lo, float& hi) {
                const float c = std::floor(((lo + hi) * 0.5f) / texel) * texel;
                const float half = std::ceil((hi - lo) / texel) * texel * 0.5f;
                lo = c - half;
                hi = c + half;
            };
            snap(minX, maxX);
            snap(minY, maxY);
        }
        if (!(maxX > minX) || !(maxY > minY)) {
            return false;
        }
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
        if (!Finite(result.lightViewProj[k])) {
            return false;
        }
    }
    out = result;
    return true;
}

ShadowMap::ShadowMap(VulkanContext* context) : m_Context(context) {}

ShadowMap::~ShadowMap() { Shutdown(); }

void ShadowMap::WaitIdle() const
{
    if (m_Context->waitIdleCallback) {
        m_Context->waitIdleCallback();
    } else {
        vkDeviceWaitIdle(m_Context->device);
    }
}

bool ShadowMap::Initialize(const ShadowMapConfig& config)
{
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "ShadowMap: no Vulkan device");
        return false;
    }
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
    if (!BuildImageResources()) {
        Shutdown();
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Cascaded shadow map initialized");
    return true;
}

bool ShadowMap::BuildImageResources()
{
    if (!CreateDepthResources()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map depth resources");
        return false;
    }
    if (!CreateFramebuffers()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map framebuffers");
        return false;
    }
    return ClearToReadOnly();
}

void ShadowMap::DestroyImageResources()
{
    const VkDevice device = m_Context->device;
    for (VkFramebuffer& framebuffer : m_Framebuffers) {
        if (framebuffer != VK_NULL_HANDLE) {
            vkDestroyFramebuffer(device, framebuffer, nullptr);
            framebuffer = VK_NULL_HANDLE;
        }
    }
    m_CurrentFramebuffer = VK_NULL_HANDLE;
    for (VkImageView& view : m_CascadeViews) {
        if (view != VK_NULL_HANDLE) {
            vkDestroyImageView(device, view, nullptr);
            view = VK_NULL_HANDLE;
        }
    }
    if (m_ArrayView != VK_NULL_HANDLE) {
        vkDestroyImageView(device, m_ArrayView, nullptr);
        m_ArrayView = VK_NULL_HANDLE;
    }
    if (m_Image != VK_NULL_HANDLE) {
        vkDestroyImage(device, m_Image, nullptr);
        m_Image = VK_NULL_HANDLE;
    }
    if (m_Memory != VK_NULL_HANDLE) {
        vkFreeMemory(device, m_Memory, nullptr);
        m_Memory = VK_NULL_HANDLE;
    }
}

void ShadowMap::Shutdown()
{
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return;
    }
    if (m_RenderPass == VK_NULL_HANDLE && m_Sampler == VK_NULL_HANDLE && m_Image == VK_NULL_HANDLE) {
        m_Initialized = false;
        return;
    }
    WaitIdle();
    DestroyImageResources();
    if (m_RenderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(m_Context->device, m_RenderPass, nullptr);
        m_RenderPass = VK_NULL_HANDLE;
    }
    for (VkRenderPass* pass : {&m_KeepRenderPass, &m_LoadRenderPass}) {
        if (*pass != VK_NULL_HANDLE) {
            vkDestroyRenderPass(m_Context->device, *pass, nullptr);
            *pass = VK_NULL_HANDLE;
        }
    }
    if (m_Sampler != VK_NULL_HANDLE) {
        vkDestroySampler(m_Context->device, m_Sampler, nullptr);
        m_Sampler = VK_NULL_HANDLE;
    }
    m_Initialized = false;
}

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
    WaitIdle();
    DestroyImageResources();
    m_Resolution = clamped;
    if (BuildImageResources()) {
        return true;
    }
    ORVEK_LOG_ERROR(RENDER, "Failed to recreate shadow map at resolution %u; keeping %u", clamped, old);
    DestroyImageResources();
    m_Resolution = old;
    if (BuildImageResources()) {
        return false;
    }
    // Views that no longer exist must not stay bound as if the map were usable.
    ORVEK_LOG_ERROR(RENDER, "Failed to rebuild shadow map at resolution %u: shadows disabled", old);
    Shutdown();
    return false;
}

bool ShadowMap::CreateDepthResources()
{
    const VkDevice device = m_Context->device;
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = kDepthFormat;
    image.extent = {m_Resolution, m_Resolution, 1};
    image.mipLevels = 1;
    image.arrayLayers = std::max(m_CascadeCount, 1u);
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Transfer-destination so creation can clear it to "lit" before anything samples it.
    image.usage =
        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (m_FailDepthImages > 0) {
        --m_FailDepthImages;
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map depth image");
        return false;
    }
    if (vkCreateImage(device, &image, nullptr, &m_Image) != VK_SUCCESS) {
        m_Image = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map depth image");
        return false;
    }
    const ImageMemoryResult memory =
        AllocateImageMemory(*m_Context, m_Image, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, m_Memory);
    if (memory == ImageMemoryResult::NoMemoryType) {
        ORVEK_LOG_ERROR(RENDER, "Failed to find suitable memory type for shadow map");
        return false;
    }
    if (memory != ImageMemoryResult::Ok) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate shadow map memory");
        return false;
    }

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = m_Image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    view.format = kDepthFormat;
    view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, image.arrayLayers};
    if (vkCreateImageView(device, &view, nullptr, &m_ArrayView) != VK_SUCCESS) {
        m_ArrayView = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map array view");
        return false;
    }
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    for (uint32_t i = 0; i < m_CascadeCount; ++i) {
        view.subresourceRange.baseArrayLayer = i;
        view.subresourceRange.layerCount = 1;
        if (vkCreateImageView(device, &view, nullptr, &m_CascadeViews[i]) != VK_SUCCESS) {
            m_CascadeViews[i] = VK_NULL_HANDLE;
            ORVEK_LOG_ERROR(RENDER, "Failed to create shadow map cascade view %u", i);
            return false;
        }
    }
    return true;
}

bool ShadowMap::CreateRenderPass()
{
    m_RenderPass = CreateShadowDepthRenderPass(m_Context->device);
    if (m_RenderPass == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow render pass");
        return false;
    }
    // Without it every cascade is drawn whole.
    m_KeepRenderPass = CreateShadowDepthRenderPass(m_Context->device, true);
    m_LoadRenderPass = CreateShadowDepthRenderPass(m_Context->device, true, true);
    return true;
}

bool ShadowMap::CreateFramebuffers()
{
    for (uint32_t i = 0; i < m_CascadeCount; ++i) {
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = m_RenderPass;
        info.attachmentCount = 1;
        info.pAttachments = &m_CascadeViews[i];
        info.width = m_Resolution;
        info.height = m_Resolution;
        info.layers = 1;
        if (vkCreateFramebuffer(m_Context->device, &info, nullptr, &m_Framebuffers[i]) != VK_SUCCESS) {
            m_Framebuffers[i] = VK_NULL_HANDLE;
            ORVEK_LOG_ERROR(RENDER, "Failed to create shadow framebuffer for cascade %u", i);
            return false;
        }
    }
    return true;
}

bool ShadowMap::CreateSampler()
{
    m_Sampler = CreateShadowComparisonSampler(m_Context->device);
    if (m_Sampler == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shadow sampler");
        return false;
    }
    return true;
}

bool ShadowMap::ClearToReadOnly()
{
    return ClearShadowDepthToReadOnly(m_Context, m_Image, std::max(m_CascadeCount, 1u), "shadow map clear");
}

void ShadowMap::BeginCascade(VkCommandBuffer commandBuffer, uint32_t cascadeIndex, VkSubpassContents contents,
                             const VkRect2D* area, bool clearArea)
{
    if (cascadeIndex >= m_CascadeCount || m_Framebuffers[cascadeIndex] == VK_NULL_HANDLE) {
        return;
    }
    const VkRenderPass keep = clearArea ? m_KeepRenderPass : m_LoadRenderPass;
    const bool partial = area != nullptr && keep != VK_NULL_HANDLE;
    const VkRect2D whole{{0, 0}, {m_Resolution, m_Resolution}};
    VkClearValue clear{};
    clear.depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = partial ? keep : m_RenderPass;
    begin.framebuffer = m_Framebuffers[cascadeIndex];
    begin.renderArea = partial ? *area : whole;
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    vkCmdBeginRenderPass(commandBuffer, &begin, contents);
    m_CurrentFramebuffer = m_Framebuffers[cascadeIndex];
    if (contents == VK_SUBPASS_CONTENTS_INLINE) {
        const VkViewport viewport{0.0f, 0.0f, static_cast<float>(m_Resolution), static_cast<float>(m_Resolution),
                                  0.0f, 1.0f};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &begin.renderArea);
    }
}

void ShadowMap::ClearCascadeArea(VkCommandBuffer commandBuffer, const VkRect2D& rect) const
{
    VkClearAttachment clear{};
    clear.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    clear.clearValue.depthStencil = {1.0f, 0};
    const VkClearRect area{rect, 0, 1};
    vkCmdClearAttachments(commandBuffer, 1, &clear, 1, &area);
    vkCmdSetScissor(commandBuffer, 0, 1, &rect);
}

void ShadowMap::EndCascade(VkCommandBuffer commandBuffer) { vkCmdEndRenderPass(commandBuffer); }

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

void ShadowMap::MarkCascadeRendered(uint32_t index)
{
    if (index < kMaxCascades) {
        m_Rendered[index] = m_Cascades.lightViewProj[index];
    }
}

const Math::Matrix4& ShadowMap::GetLightSpaceMatrix(uint32_t index) const
{
    static const Math::Matrix4 kIdentity;
    return index < kMaxCascades ? m_Cascades.lightViewProj[index] : kIdentity;
}

const Math::Matrix4& ShadowMap::GetRenderedLightSpaceMatrix(uint32_t index) const
{
    static const Math::Matrix4 kIdentity;
    return index < kMaxCascades ? m_Rendered[index] : kIdentity;
}

VkDescriptorImageInfo ShadowMap::GetDescriptorInfo() const
{
    return {m_Sampler, m_ArrayView, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
}

} // namespace Orvek::Renderer
