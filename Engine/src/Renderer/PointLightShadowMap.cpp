/*
 * Keeps the cube shadow maps of several point lights as layers of one depth image held by
 * m_Layers, and turns a light and face index into the layer to render. Initialize has to succeed
 * before BeginFace can record a face, and EndFace then closes that render pass. ComputeFaceMatrix
 * needs no instance and gives the matrix to draw the same face with.
 */
#include "Renderer/PointLightShadowMap.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

constexpr ShadowDepthMessages kPointShadowMessages{
    "Failed to create point light shadow depth image",
    "Failed to find memory type for point light shadow map",
    "Failed to allocate point light shadow map memory",
    "Failed to create point light shadow cube array view",
    "Failed to create point light shadow face view %u",
    "Failed to create point light shadow render pass",
    "Failed to create point light shadow framebuffer %u",
    "Failed to create point light shadow sampler",
    "point light shadow map clear",
};

struct Face {
    Math::Vector3 direction;
    // Must not be parallel to direction, or the look-at has no defined sideways axis; hence the
    // two Y faces use a Z vector.
    Math::Vector3 up;
};
// In cube-map face order; with these up vectors and no flip the rendered faces are the cube's own texels.
constexpr Face kFaceTable[PointLightShadowMap::kFaces] = {
    {{1, 0, 0}, {0, -1, 0}},  {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {0, -1, 0}},
};

} // namespace

PointLightShadowMap::PointLightShadowMap(VulkanContext* context) : m_Context(context) {}

PointLightShadowMap::~PointLightShadowMap() { Shutdown(); }

bool PointLightShadowMap::Initialize(uint32_t resolution, ShadowDepthStart start)
{
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        return false;
    }
    m_Resolution = resolution;
    ORVEK_LOG_INFO(RENDER, "Initializing point light shadow map (%ux%u, %u lights x %u faces)...", resolution,
                   resolution, kMaxLights, kFaces);
    ShadowDepthLayout layout;
    layout.resolution = resolution;
    layout.layers = kLayers;
    layout.shape = ImageShape::Cube;
    layout.start = start;
    if (!m_Layers.Create(m_Context, layout, kPointShadowMessages)) {
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Point light shadow map initialized");
    return true;
}

void PointLightShadowMap::Shutdown()
{
    // Not guarded by m_Initialized, so objects left by a failed Initialize are released too.
    m_Layers.Destroy();
    m_Initialized = false;
}

void PointLightShadowMap::BeginFace(VkCommandBuffer commandBuffer, uint32_t lightIndex, uint32_t face)
{
    // Light 2, face 3 is layer 2 * 6 + 3 = 15. The face is also checked by itself, because light 0
    // with face 7 would give layer 7, which is in range but belongs to light 1.
    const uint32_t layer = lightIndex * kFaces + face;
    if (layer >= kLayers || face >= kFaces) {
        return;
    }
    m_Layers.Begin(commandBuffer, layer);
}

// Needs a render pass already begun in commandBuffer, so it must not follow a BeginFace that
// returned early on a bad index.
void PointLightShadowMap::EndFace(VkCommandBuffer commandBuffer) { vkCmdEndRenderPass(commandBuffer); }

Math::Matrix4 PointLightShadowMap::ComputeFaceMatrix(const Math::Vector3& position, float range, uint32_t face)
{
    const Face& f = kFaceTable[face < kFaces ? face : 0];
    // The look-at moves the world into the light's view first, then the projection maps depth up
    // to range.
    return ShadowPerspective(1.0f, range) * ShadowLookAt(position, f.direction, f.up);
}

VkDescriptorImageInfo PointLightShadowMap::GetDescriptorInfo() const
{
    return {GetSampler(), GetArrayView(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
}

} // namespace Orvek::Renderer
