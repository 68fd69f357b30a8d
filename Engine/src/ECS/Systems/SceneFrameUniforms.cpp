/*
 * Turns a view's camera, the scene settings and the gathered lights into the records the shaders
 * read, and uploads them to that view's buffers. UpdateUniformBuffers writes the camera matrices
 * with an optional sub-pixel jitter, then fills a lighting record on the stack and uploads it
 * whole, then the local shadow data. Lights come from the gather, and shadow, sky and probe values
 * from the frame's passes, so those must hold this frame's results before the call. The last
 * view-projection, last jitter and jitter index stay in the renderer between calls, so each is
 * read before it is replaced.
 */
#include "ECS/Systems/SceneFrameRenderer.h"

#include <cmath>
#include <optional>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/SceneGather.h"
#include "Math/Quaternion.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Upscaling/UpscalerRenderSize.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

using Renderer::LightingUBO;

namespace {

// Taking the array by reference lets the compiler reject a target that is not exactly three floats
// long.
void Store(float (&to)[3], const Math::Vector3& v)
{
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

// A vector too short to divide by gives zero instead of infinities or NaN, so a caller may get a
// direction that is not of unit length. The default sun (-0.5, -0.8, -0.3) has length 0.99 and
// becomes about (-0.505, -0.808, -0.303).
Math::Vector3 NormalizedLightDirection(const Math::Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1.1920929e-7f ? Math::Vector3{v.x / length, v.y / length, v.z / length} : Math::Vector3{};
}

// Forward is the local negative Z axis: the identity rotation gives (0, 0, -1). The result is
// normalized again, so a rotation slightly off unit length does not scale the direction.
Math::Vector3 ForwardOf(const Math::Quaternion& rotation)
{
    return NormalizedLightDirection(rotation.Rotate(Math::Vector3{0.0f, 0.0f, -1.0f}));
}

/// The radical inverse of n in base b: its digits mirrored behind the point.
float Halton(uint32_t n, uint32_t base)
{
    float result = 0.0f;
    float fraction = 1.0f / static_cast<float>(base);
    // Takes the digits from the lowest up, each weighing one base-th of the one before. For n = 6
    // in base 2 the digits are 0, 1, 1, which gives 0 + 0.25 + 0.125 = 0.375; n = 0 gives 0.
    while (n > 0) {
        result += static_cast<float>(n % base) * fraction;
        n /= base;
        fraction /= static_cast<float>(base);
    }
    return result;
}

} // namespace

void SceneFrameRenderer::ComputeJitter(uint32_t frameIndex, uint32_t width, uint32_t height, float& jx, float& jy)
{
    // The sequence repeats after 16 frames: index 15 uses n = 16 and index 16 uses n = 1 again.
    // Starting at 1 leaves out n = 0, whose value is 0 in both bases and would put the sample in
    // the pixel's corner.
    const uint32_t n = (frameIndex & 15u) + 1u;
    // Clip space is 2 units wide, so a pixel is 2 / width, and the centred sample moves the image
    // by at most half a pixel. For n = 1 the samples are 1/2 and 1/3: no shift in x and a sixth of
    // a pixel in y. Neither size may be zero.
    jx = (Halton(n, 2) - 0.5f) * 2.0f / static_cast<float>(width);
    jy = (Halton(n, 3) - 0.5f) * 2.0f / static_cast<float>(height);
}

void SceneFrameRenderer::UpdateUniformBuffers()
{
    Renderer::RenderCamera* camera = m_View.camera;
    if (camera == nullptr || m_View.uniformBuffers == nullptr || m_View.lightingBuffers == nullptr) {
        return;
    }

    Renderer::UniformBufferObject scene;
    scene.view = camera->GetViewMatrix();
    scene.proj = camera->GetProjectionMatrix();
    if (m_Frame->jitter) {
        // An upscaler's input is rendered at its render size, so the jitter moves by that size's pixels.
        uint32_t width = m_Frame->renderer->GetSwapchainWidth();
        uint32_t height = m_Frame->renderer->GetSwapchainHeight();
        if (m_Frame->jitterUpscalerQuality) {
            const Renderer::UpscalerSize render =
                Renderer::UpscalerRenderSize(width, height, *m_Frame->jitterUpscalerQuality);
            width = render.width;
            height = render.height;
        }
        if (width != 0 && height != 0) {
            float jx = 0.0f, jy = 0.0f;
            ComputeJitter(jitterFrameIndex, width, height, jx, jy);
            // The offset goes into the column that is multiplied by view depth, so under a
            // perspective projection the divide by w cancels the depth and near and far points
            // shift alike.
            scene.proj(0, 2) += jx;
            scene.proj(1, 2) += jy;
            // The record carries this frame's jitter and the last one's, so the old pair has to be
            // read here before the two lines below replace it.
            scene.jitterOffset = {jx, jy, previousJitter[0], previousJitter[1]};
            previousJitter[0] = jx;
            previousJitter[1] = jy;
        }
        ++jitterFrameIndex;
    } else {
        // With jitter off both are reset, so that turning it on again starts the sequence from its
        // first sample and reports no offset for the frame before.
        previousJitter[0] = previousJitter[1] = 0.0f;
        jitterFrameIndex = 0;
    }
    scene.prevViewProj = previousViewProj;
    if (Renderer::VulkanBuffer* buffer = m_View.UniformBuffer()) {
        buffer->UploadData(&scene, sizeof(scene), 0);
    }
    // Replaced after the record has taken the old value; done earlier, the current and the
    // previous matrices would be the same and show no motion. It is kept even when there is no
    // buffer to upload to.
    previousViewProj = scene.proj * scene.view;

    LightingUBO lighting{};
    const Math::Vector3 cameraPosition = camera->GetPosition();
    Store(lighting.ambientColor, settings.ambientColor);
    lighting.ambientIntensity = settings.ambientIntensity;
    Store(lighting.cameraPos, cameraPosition);
    lighting.windData = {m_Frame->wind.x, m_Frame->wind.y, m_Frame->wind.z, m_Frame->wind.w};
    // Identity matrices stand in for the cascades when no shadow map is there to fill them.
    for (Math::Matrix4& cascade : lighting.cascadeViewProj) {
        cascade = Math::Matrix4::Identity();
    }
    auto fillFog = [&] {
        lighting.fogParams = {settings.fogDensity, settings.fogStart, settings.fogEnd, settings.fogHeightFalloff};
        lighting.fogColorSnow = {settings.fogColor.x, settings.fogColor.y, settings.fogColor.z, settings.snowIntensity};
    };
    auto upload = [&] {
        if (Renderer::VulkanBuffer* buffer = m_View.LightingBuffer()) {
            buffer->UploadData(&lighting, sizeof(lighting), 0);
        }
        // The copy is kept whether or not the view has a buffer, and on each path that uploads,
        // the early returns included.
        lastLighting = lighting;
    };
    // Unlit scenes need the ambient, camera, wind and fog values but no lights. This return and
    // the next one also leave the view's shadow data buffer as it was.
    if (sceneMode == SceneMode::Unlit) {
        fillFog();
        upload();
        return;
    }
    if (settings.unlitLighting) {
        lighting.ambientColor[0] = lighting.ambientColor[1] = lighting.ambientColor[2] = 0.8f;
        lighting.ambientIntensity = 1.0f;
        upload();
        return;
    }

    const std::span<const GatheredLight> lights = m_Frame->gather->Lights();
    for (const GatheredLight& gathered : lights) {
        const LightComponent* light = &gathered.light;
        const Math::Vector3 position = gathered.position;
        // The count serves as the next free slot and is raised as the slot is taken. A light past
        // its type's limit matches none of the branches and is dropped, so the gather's order
        // decides which lights stay.
        if (TypeOf(*light) == LightType::Directional &&
            lighting.directionalLightCount < Renderer::kMaxDirectionalLights) {
            Renderer::DirectionalLightData& out = lighting.directionalLights[lighting.directionalLightCount++];
            Store(out.direction,
                  gathered.placed ? ForwardOf(gathered.rotation) : NormalizedLightDirection({-0.5f, -0.8f, -0.3f}));
            Store(out.color, light->color);
            out.intensity = light->intensity;
        } else if (TypeOf(*light) == LightType::Point && lighting.pointLightCount < Renderer::kMaxPointLights) {
            Renderer::PointLightData& out = lighting.pointLights[lighting.pointLightCount++];
            Store(out.position, position);
            out.range = light->range;
            Store(out.color, light->color);
            out.intensity = light->intensity;
            out.constantAtten = light->constantAttenuation;
            out.linearAtten = light->linearAttenuation;
            out.quadraticAtten = light->quadraticAttenuation;
        } else if (TypeOf(*light) == LightType::Spot && lighting.spotLightCount < Renderer::kMaxSpotLights) {
            Renderer::SpotLightData& out = lighting.spotLights[lighting.spotLightCount++];
            Store(out.position, position);
            out.range = light->range;
            Store(out.direction, gathered.placed ? ForwardOf(gathered.rotation) : Math::Vector3{0.0f, -1.0f, 0.0f});
            out.intensity = light->intensity;
            Store(out.color, light->color);
            constexpr float kDegrees = 3.14159265358979f / 180.0f;
            // The cone limits are stored as cosines, which a shader can compare with a dot
            // product. A wider angle has the smaller cosine: 30 degrees gives 0.866 and 45 degrees
            // 0.707.
            out.innerCutoff = std::cos(light->innerConeAngle * kDegrees);
            out.outerCutoff = std::cos(light->outerConeAngle * kDegrees);
            out.constantAtten = light->constantAttenuation;
            out.linearAtten = light->linearAttenuation;
            out.quadraticAtten = light->quadraticAttenuation;
        }
    }
    // The default sun is for a scene with no light at all; one with a single point light does not
    // get it.
    if (lights.empty()) {
        Renderer::DirectionalLightData& sun = lighting.directionalLights[0];
        Store(sun.direction, NormalizedLightDirection({-0.5f, -0.8f, -0.3f}));
        Store(sun.color, {1.0f, 0.95f, 0.9f});
        sun.intensity = 1.2f;
        lighting.directionalLightCount = 1;
    }
    lighting.cascadeSplits = {25.0f, 50.0f, 75.0f, 100.0f};
    lighting.shadowStrength = 1.0f;
    lighting.shadowMaxDistance = 100.0f;
    const ShadowPass* cascades = m_Frame->shadows ? m_Frame->FindPass<ShadowPass>() : nullptr;
    if (cascades != nullptr && cascades->GetShadowMap() != nullptr) {
        FillCascadeShadows(*cascades, m_View.camera, lighting);
    }
    const LocalShadowPass* local = m_Frame->shadows ? m_Frame->FindPass<LocalShadowPass>() : nullptr;
    // Runs after the light arrays are filled, as it works on them, and before the upload. The
    // shadow data at the end is filled from the same list of the pass, so the two belong together.
    if (local != nullptr) {
        OrderShadowedLights(local->GetLights(), lighting);
    }
    if (settings.celShadingEnabled) {
        lighting.celDiffuseBands = settings.celDiffuseBands;
        lighting.celSpecularCutoff = settings.celSpecularCutoff;
    }
    // Bit 0 is the lowest bit of the shading model and bits 1 to 5 are switches. Model 1 with
    // fresnel and half Lambert gives 1 + 2 + 32 = 35.
    lighting.shadingFlags = (settings.shadingModel & 1u) | (settings.fresnelEnabled ? 1u << 1 : 0u) |
                            (settings.energyConservation ? 1u << 2 : 0u) | (settings.geometryTerm ? 1u << 3 : 0u) |
                            (settings.sphereEnvMapEnabled ? 1u << 4 : 0u) | (settings.halfLambert ? 1u << 5 : 0u);
    lighting.sphereEnvStrength = settings.sphereEnvStrength;
    lighting.posterizeLevels = settings.posterizeLevels;
    lighting.texturePageSize = settings.texturePageSize;
    fillFog();
    if (const std::optional<Math::Vector3> player = m_Frame->gather->PlayerPosition()) {
        lighting.playerPosition = {player->x, player->y, player->z, 1.5f};
    }
    lighting.worldCurvature = {settings.worldCurvature, 0.0f, 0.0f, 0.0f};
    const SkyPass* skyPass = m_Frame->FindPass<SkyPass>();
    // Without a sky pass the colour comes from default skybox settings, so reflections still have
    // one.
    const Math::Vector3 sky =
        skyPass != nullptr ? SkyReflectColor(skyPass->GetSettings()) : SkyReflectColor(Scene::SkyboxSettings{});
    lighting.skyReflectColor = {sky.x, sky.y, sky.z, settings.lightRampMode};
    if (sceneMode == SceneMode::Meshes) {
        // Has to come before the upload, which copies the record as it stands.
        if (ReflectionProbePass* probes = m_Frame->FindPass<ReflectionProbePass>()) {
            probes->FillLighting(m_Frame->gather->ReflectionProbes(), cameraPosition, lighting);
        }
    }
    upload();

    // Each view has its own record: a target's camera may pick other lights than the main view's.
    if (Renderer::VulkanBuffer* buffer = m_View.ShadowDataBuffer()) {
        Renderer::ShadowDataSSBO shadows{};
        if (local != nullptr) {
            FillShadowData(local->GetLights(), shadows);
        }
        buffer->UploadData(&shadows, sizeof(shadows), 0);
    }
}

} // namespace Orvek::ECS
