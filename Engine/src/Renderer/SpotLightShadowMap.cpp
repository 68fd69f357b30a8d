/*
 * Gives each spot light its own layer of a shared depth target. Initialize has to succeed before
 * BeginLight, which opens a render pass that EndLight closes on the same command buffer.
 * ComputeLightMatrix uses no member state, so it can be called at any time.
 */
#include "Renderer/SpotLightShadowMap.h"

#include <cmath>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

// The texts are matched to their members by position, so their order matters.
constexpr ShadowDepthMessages kSpotShadowMessages{
    "Failed to create spot light shadow depth image",
    "Failed to find memory type for spot light shadow map",
    "Failed to allocate spot light shadow map memory",
    "Failed to create spot light shadow array view",
    "Failed to create spot light shadow layer view %u",
    "Failed to create spot light shadow render pass",
    "Failed to create spot light shadow framebuffer %u",
    "Failed to create spot light shadow sampler",
    "spot light shadow map clear",
};

} // namespace

SpotLightShadowMap::SpotLightShadowMap(VulkanContext* context) : m_Context(context) {}

SpotLightShadowMap::~SpotLightShadowMap() { m_Layers.Destroy(); }

bool SpotLightShadowMap::Initialize(uint32_t resolution, ShadowDepthStart start)
{
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return false;
    }
    // Stored before creation, so GetResolution reports the requested size even after a failure.
    m_Resolution = resolution;
    ORVEK_LOG_INFO(RENDER, "Initializing spot light shadow map (%ux%u, %u lights)...", resolution, resolution,
                   kMaxLights);
    ShadowDepthLayout layout;
    layout.resolution = resolution;
    layout.layers = kMaxLights;
    layout.start = start;
    if (!m_Layers.Create(m_Context, layout, kSpotShadowMessages)) {
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Spot light shadow map initialized");
    return true;
}

void SpotLightShadowMap::BeginLight(VkCommandBuffer commandBuffer, uint32_t lightIndex)
{
    if (lightIndex >= kMaxLights) {
        return;
    }
    m_Layers.Begin(commandBuffer, lightIndex);
}

// Valid only after a BeginLight with an index below 4, since a larger index opens no pass to end.
void SpotLightShadowMap::EndLight(VkCommandBuffer commandBuffer) { vkCmdEndRenderPass(commandBuffer); }

Math::Matrix4 SpotLightShadowMap::ComputeLightMatrix(const Math::Vector3& position, const Math::Vector3& direction,
                                                     float outerConeAngle, float range)
{
    const Math::Vector3 d = direction.Normalized();
    // A direction almost parallel to Y would make a Y up vector degenerate, so Z takes over there.
    const Math::Vector3 up = std::fabs(d.y) > 0.99f ? Math::Vector3{0, 0, 1} : Math::Vector3{0, 1, 0};
    // outerConeAngle is the half angle in degrees: 45 gives a focal of 1, and 30 gives about 1.73.
    const float focal = 1.0f / std::tan(outerConeAngle * 3.1415927f / 180.0f);
    return ShadowPerspective(focal, range) * ShadowLookAt(position, d, up);
}

VkDescriptorImageInfo SpotLightShadowMap::GetDescriptorInfo() const
{
    return {GetSampler(), GetArrayView(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
}

} // namespace Orvek::Renderer
