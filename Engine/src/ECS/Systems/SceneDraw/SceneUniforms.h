/*
 * Defines the camera, lighting, shadow, material and push constant records as plain structs whose
 * bytes match what the shaders expect. The limits size the light arrays in LightingUBO and the
 * matrix arrays in ShadowDataSSBO, and count members beside the arrays tell how many entries are
 * in use. Padding is written out by hand, and the assertions at the end stop the build when a
 * member moves. A change to a member or a limit has to be made in the shader blocks as well.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Math/Matrix4.h"

// Host copies of the records every main-pass shader reads (scene_uniforms.glsl declares the same blocks).
// The byte layouts are std140 (uniforms) and std430 (storage), fixed by the offsets asserted below.
namespace Orvek::Renderer {

// Its C++ alignment is that of a float, not the 16 bytes a shader vec4 has, so the structs below
// must bring each one to a multiple of 16 themselves.
struct GpuVec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

/// Camera record of binding 0.
struct UniformBufferObject {
    Math::Matrix4 view;
    Math::Matrix4 proj; ///< jitter added to [2][0] and [2][1]
    Math::Matrix4 prevViewProj;
    GpuVec4 jitterOffset; ///< xy this view's jitter, zw the previous one
};

// std140 starts a three-component vector on a multiple of 16 but lets a scalar use the 4 bytes
// after it. _pad0 takes that place, without which color would sit at 12 instead of 16.
struct DirectionalLightData {
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float _pad0 = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
    float intensity = 0.0f;
};

// The trailing pad rounds the struct up to 48 bytes, since std140 array elements must be a
// multiple of 16 apart.
struct PointLightData {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
    float intensity = 0.0f;
    float constantAtten = 0.0f;
    float linearAtten = 0.0f;
    float quadraticAtten = 0.0f;
    float _pad0 = 0.0f;
};

// Its sixteen floats fill four rows of 16 bytes exactly, so no pad is needed.
struct SpotLightData {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float intensity = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
    float innerCutoff = 0.0f; ///< cosine of the inner cone angle
    float outerCutoff = 0.0f; ///< cosine of the outer cone angle
    float constantAtten = 0.0f;
    float linearAtten = 0.0f;
    float quadraticAtten = 0.0f;
};

// These limits are part of the byte layout. One more point light would move spotLights from 3728
// to 3776, and the shader would read the wrong bytes until its array grew too.
inline constexpr uint32_t kMaxDirectionalLights = 4;
inline constexpr uint32_t kMaxPointLights = 64;
inline constexpr uint32_t kMaxSpotLights = 32;
// Each shadowed point light takes six matrices, one per cube face, so a step here costs 6 * 64
// bytes plus one GpuVec4.
inline constexpr uint32_t kMaxPointShadows = 4;
inline constexpr uint32_t kMaxSpotShadows = 4;

/// Lighting record of binding 1.
struct LightingUBO {
    float ambientColor[3] = {0.0f, 0.0f, 0.0f};
    float ambientIntensity = 0.0f;
    float cameraPos[3] = {0.0f, 0.0f, 0.0f};
    float _pad0 = 0.0f;
    uint32_t directionalLightCount = 0;
    uint32_t pointLightCount = 0;
    uint32_t spotLightCount = 0;
    // Fills the row of counts so that the matrices start at 48.
    uint32_t _pad1 = 0;
    Math::Matrix4 cascadeViewProj[4];
    GpuVec4 cascadeSplits;
    // Twelve 4-byte members fill three rows, from 320 to 368. shadowEnabled is an int32_t because
    // a C++ bool is usually one byte while a shader block uses four.
    float shadowSoftness = 0.0f;
    int32_t shadowEnabled = 0;
    float shadowStrength = 0.0f;
    float shadowMaxDistance = 0.0f;
    int32_t pointShadowCount = 0;
    int32_t spotShadowCount = 0;
    float celDiffuseBands = 0.0f;
    float celSpecularCutoff = 0.0f;
    uint32_t shadingFlags = 0;
    float sphereEnvStrength = 0.0f;
    float posterizeLevels = 0.0f;
    float texturePageSize = 0.0f;
    GpuVec4 windData;
    GpuVec4 fogParams;      ///< density, start, end, height falloff
    GpuVec4 fogColorSnow;   ///< fog colour, snow intensity
    GpuVec4 playerPosition; ///< w 1.5 when there is a player
    GpuVec4 worldCurvature;
    GpuVec4 skyReflectColor; ///< w the light-ramp mode
    GpuVec4 shProbeIrradiance;
    GpuVec4 reflectionProbePosition;
    GpuVec4 reflectionProbeBoxMin;
    GpuVec4 reflectionProbeBoxMax;
    // The arrays follow each other without gaps: 528 + 4 * 32 = 656, 656 + 64 * 48 = 3728, and
    // 3728 + 32 * 64 = 5776, the full size.
    DirectionalLightData directionalLights[kMaxDirectionalLights];
    PointLightData pointLights[kMaxPointLights];
    SpotLightData spotLights[kMaxSpotLights];
};

/// Point and spot shadow matrices of binding 12.
struct ShadowDataSSBO {
    // 24 matrices of 64 bytes put the next member at 1536. Light 2, face 3 is element 15.
    Math::Matrix4 pointFaceViewProj[kMaxPointShadows * 6]; ///< light i, face f at i * 6 + f
    GpuVec4 pointLightParams[kMaxPointShadows];            ///< position, w range
    Math::Matrix4 spotViewProj[kMaxSpotShadows];
    int32_t pointShadowCountSSBO = 0;
    int32_t spotShadowCountSSBO = 0;
    // Rounds the two counts up to a full row, giving 1872 bytes, a multiple of 16.
    int32_t _ssbo_pad[2] = {0, 0};
};

/// Per-draw push block of the scene pipelines.
struct PushConstants {
    Math::Matrix4 model;
    float baseColor[3] = {0.8f, 0.8f, 0.8f};
    float metallic = 0.0f;
    float emissiveColor[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.5f;
    float emissiveStrength = 0.0f;
    float opacity = 1.0f;
    float alphaCutoff = 0.5f;
    int32_t flags = 0;
    float parallaxScale = 0.0f;
    float surfaceParam1 = 0.0f;
    float surfaceParam2 = 0.0f;
    // Brings the block to 128 bytes, the push constant space that Vulkan guarantees at least, so a
    // further member would not fit on every device.
    float surfaceParam3 = 0.0f;
};

/// One material record of binding 2; a draw's first instance is the index of its record.
struct MaterialSSBO {
    float matBaseColor[3] = {0.8f, 0.8f, 0.8f};
    float matMetallic = 0.0f;
    float matEmissiveColor[3] = {0.0f, 0.0f, 0.0f};
    float matRoughness = 0.5f;
    float matEmissiveStrength = 0.0f;
    float matOpacity = 1.0f;
    float matAlphaCutoff = 0.5f;
    int32_t matFlags = 0;
    float matTransmission = 0.0f;
    float matIOR = 1.5f;
    float matThickness = 0.0f;
    float matSSSIntensity = 0.0f;
    // Begins a new row at 64, with matSSSRadius in the fourth slot.
    float matSSSColor[3] = {1.0f, 0.2f, 0.1f};
    float matSSSRadius = 1.0f;
    uint32_t matBaseColorTexIdx = 0xFFFFFFFFu;
    uint32_t matHeightTexIdx = 0xFFFFFFFFu;
    uint32_t matNormalTexIdx = 0xFFFFFFFFu;
    uint32_t matMetallicRoughnessTexIdx = 0xFFFFFFFFu;
    uint32_t matEmissiveTexIdx = 0xFFFFFFFFu;
    uint32_t matMatcapTexIdx = 0xFFFFFFFFu;
    // The six indices end at 104, and the pad takes the record to 112. Records lie one after
    // another in the buffer, so this size is also the step from one index to the next.
    uint32_t _bindlessPad[2] = {0, 0};
};

// The offsets below all rest on a matrix being 16 tightly packed floats.
static_assert(sizeof(Math::Matrix4) == 64);
static_assert(sizeof(UniformBufferObject) == 208);
static_assert(offsetof(UniformBufferObject, prevViewProj) == 128);
static_assert(offsetof(UniformBufferObject, jitterOffset) == 192);
static_assert(sizeof(DirectionalLightData) == 32 && sizeof(PointLightData) == 48 && sizeof(SpotLightData) == 64);
static_assert(offsetof(LightingUBO, directionalLightCount) == 32);
static_assert(offsetof(LightingUBO, cascadeViewProj) == 48);
static_assert(offsetof(LightingUBO, cascadeSplits) == 304);
static_assert(offsetof(LightingUBO, shadowSoftness) == 320);
static_assert(offsetof(LightingUBO, pointShadowCount) == 336);
static_assert(offsetof(LightingUBO, shadingFlags) == 352);
static_assert(offsetof(LightingUBO, windData) == 368);
static_assert(offsetof(LightingUBO, fogParams) == 384);
static_assert(offsetof(LightingUBO, playerPosition) == 416);
static_assert(offsetof(LightingUBO, skyReflectColor) == 448);
static_assert(offsetof(LightingUBO, reflectionProbeBoxMax) == 512);
static_assert(offsetof(LightingUBO, directionalLights) == 528);
static_assert(offsetof(LightingUBO, pointLights) == 656);
static_assert(offsetof(LightingUBO, spotLights) == 3728);
static_assert(sizeof(LightingUBO) == 5776);
static_assert(offsetof(ShadowDataSSBO, pointLightParams) == 1536);
static_assert(offsetof(ShadowDataSSBO, spotViewProj) == 1600);
static_assert(offsetof(ShadowDataSSBO, pointShadowCountSSBO) == 1856);
static_assert(sizeof(ShadowDataSSBO) == 1872);
static_assert(offsetof(PushConstants, baseColor) == 64 && offsetof(PushConstants, emissiveColor) == 80);
static_assert(offsetof(PushConstants, flags) == 108 && sizeof(PushConstants) == 128);
static_assert(offsetof(MaterialSSBO, matFlags) == 44 && offsetof(MaterialSSBO, matSSSColor) == 64);
static_assert(offsetof(MaterialSSBO, matBaseColorTexIdx) == 80 && sizeof(MaterialSSBO) == 112);

} // namespace Orvek::Renderer
