#pragma once

#include <cstddef>
#include <cstdint>

#include "Math/Matrix4.h"

namespace Orvek::Renderer {

/// The per-frame block of the shared ray-tracing set (binding 13, std140), as Engine/shaders/rt_common.glsl
/// declares it. The first 160 bytes are the render system's frame values; the rest are what the effect passes
/// read of their own settings.
struct LightData {
    float lightDir[4] = {0.0f, -1.0f, 0.0f, 1.0f};    ///< the direction the sun's light travels; w intensity
    float lightColor[4] = {1.0f, 1.0f, 1.0f, 100.0f}; ///< w: shadow ray length
    Math::Matrix4 invViewProj;
    float screenSize[2] = {0.0f, 0.0f};
    uint32_t frameCount = 0;
    float shadowRadius = 0.01f;
    float fireflyClamp = 10.0f;
    int32_t enableNEE = 1;
    int32_t enableMIS = 1;
    int32_t rrMinBounce = 3;
    float rrMinProb = 0.05f;
    uint32_t directionalLightCount = 0;
    uint32_t pointLightCount = 0;
    uint32_t spotLightCount = 0;
    uint32_t maxBounces = 4;
    uint32_t accumulatedSamples = 0;
    float sdfFallback = 0.0f;
    float sdfMaxDistance = 0.0f;
    float cameraPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float reflectionMaxDistance = 50.0f;
    float translucencyMaxDistance = 50.0f;
    float causticsMaxDistance = 50.0f;
    float aoRadius = 2.0f;
    float aoPower = 1.5f;
    float giMaxDistance = 50.0f;
    float giIntensity = 1.0f;
    float pad = 0.0f;
};
static_assert(offsetof(LightData, lightColor) == 16);
static_assert(offsetof(LightData, invViewProj) == 32);
static_assert(offsetof(LightData, screenSize) == 96);
static_assert(offsetof(LightData, frameCount) == 104);
static_assert(offsetof(LightData, shadowRadius) == 108);
static_assert(offsetof(LightData, fireflyClamp) == 112);
static_assert(offsetof(LightData, rrMinProb) == 128);
static_assert(offsetof(LightData, directionalLightCount) == 132);
static_assert(offsetof(LightData, spotLightCount) == 140);
static_assert(offsetof(LightData, maxBounces) == 144);
static_assert(offsetof(LightData, accumulatedSamples) == 148);
static_assert(offsetof(LightData, sdfFallback) == 152);
static_assert(offsetof(LightData, sdfMaxDistance) == 156);
static_assert(offsetof(LightData, cameraPos) == 160);
static_assert(offsetof(LightData, reflectionMaxDistance) == 176);
static_assert(offsetof(LightData, causticsMaxDistance) == 184);
static_assert(offsetof(LightData, aoRadius) == 188);
static_assert(offsetof(LightData, aoPower) == 192);
static_assert(offsetof(LightData, giMaxDistance) == 196);
static_assert(offsetof(LightData, giIntensity) == 200);
static_assert(sizeof(LightData) == 208);
inline constexpr uint64_t kLightDataBufferSize = 256; ///< the uniform buffer that holds it

/// Light type of an RTLight record.
enum class RTLightType : int32_t { Directional = 0, Point = 1, Spot = 2 };

/// One light of the light buffer (binding 16): directional lights first, then point, then spot lights.
struct RTLight {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float intensity = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
    int32_t type = 0;
    float innerCutoff = 0.0f; ///< cosine
    float outerCutoff = 0.0f; ///< cosine
    float pad0 = 0.0f;
    float pad1 = 0.0f;
};
static_assert(offsetof(RTLight, range) == 12);
static_assert(offsetof(RTLight, direction) == 16);
static_assert(offsetof(RTLight, intensity) == 28);
static_assert(offsetof(RTLight, color) == 32);
static_assert(offsetof(RTLight, type) == 44);
static_assert(offsetof(RTLight, innerCutoff) == 48);
static_assert(offsetof(RTLight, outerCutoff) == 52);
static_assert(sizeof(RTLight) == 64);
inline constexpr uint32_t kMaxRTLights = 32768;

/// The 64-byte material the traced shaders read per entity index (binding 18), derived from its material record.
struct RTSimplifiedMaterial {
    float albedo[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.04f;
    float specularColor[3] = {0.0f, 0.0f, 0.0f};
    float diffuseWeight = 0.0f;
    float emission[3] = {0.0f, 0.0f, 0.0f};
    float opacity = 0.0f;
    float transmission = 0.0f;
    float ior = 0.0f;
    float reserved[2] = {0.0f, 0.0f};
};
static_assert(offsetof(RTSimplifiedMaterial, specularColor) == 16);
static_assert(offsetof(RTSimplifiedMaterial, emission) == 32);
static_assert(offsetof(RTSimplifiedMaterial, opacity) == 44);
static_assert(offsetof(RTSimplifiedMaterial, ior) == 52);
static_assert(sizeof(RTSimplifiedMaterial) == 64);

/// What a traced pass is given each frame besides the shared set.
struct RTFrameParams {
    Math::Matrix4 invViewProj;
    float cameraPosition[3] = {0.0f, 0.0f, 0.0f};
    float sunDirection[3] = {0.0f, -1.0f, 0.0f};
    float sunIntensity = 1.0f;
    uint32_t frameCount = 0;
};

} // namespace Orvek::Renderer
