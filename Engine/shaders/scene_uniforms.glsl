// Scene uniform blocks, the material record, the object records of indirect draws and the per-draw push
// block, shared by every scene shader. The byte layouts match the host structs in SceneUniforms.h.
#ifndef SCENE_UNIFORMS_GLSL
#define SCENE_UNIFORMS_GLSL

#include "scene_bindings.h"

struct DirectionalLight {
    vec3 direction;
    float _pad0;
    vec3 color;
    float intensity;
};

struct PointLight {
    vec3 position;
    float range;
    vec3 color;
    float intensity;
    float constantAtten;
    float linearAtten;
    float quadraticAtten;
    float _pad0;
};

struct SpotLight {
    vec3 position;
    float range;
    vec3 direction;
    float intensity;
    vec3 color;
    float innerCutoff;
    float outerCutoff;
    float constantAtten;
    float linearAtten;
    float quadraticAtten;
};

layout(std140, set = 0, binding = SCENE_BINDING_UNIFORMS) uniform UniformBufferObject {
    mat4 view;
    mat4 proj;
    mat4 prevViewProj;
    vec4 jitterOffset;
} ubo;

layout(std140, set = 0, binding = SCENE_BINDING_LIGHTING) uniform LightingUBO {
    vec3 ambientColor;
    float ambientIntensity;
    vec3 cameraPos;
    float _pad0;
    uint directionalLightCount;
    uint pointLightCount;
    uint spotLightCount;
    uint _pad1;
    mat4 cascadeViewProj[4];
    vec4 cascadeSplits;
    float shadowSoftness;
    int shadowEnabled;
    float shadowStrength;
    float shadowMaxDistance;
    int pointShadowCount;
    int spotShadowCount;
    float celDiffuseBands;
    float celSpecularCutoff;
    uint shadingFlags;
    float sphereEnvStrength;
    float posterizeLevels;
    float texturePageSize;
    vec4 windData;
    vec4 fogParams;
    vec4 fogColorSnow;
    vec4 playerPosition;
    vec4 worldCurvature;
    vec4 skyReflectColor;
    vec4 shProbeIrradiance;
    vec4 reflectionProbePosition;
    vec4 reflectionProbeBoxMin;
    vec4 reflectionProbeBoxMax;
    DirectionalLight directionalLights[4];
    PointLight pointLights[64];
    SpotLight spotLights[32];
} lighting;

// The 128-byte per-draw block; parallaxScale -1 switches the vertex shader to indirect mode.
layout(push_constant) uniform PushConstants {
    mat4 model;
    vec3 baseColor;
    float metallic;
    vec3 emissiveColor;
    float roughness;
    float emissiveStrength;
    float opacity;
    float alphaCutoff;
    int flags;
    float parallaxScale;
    float surfaceParam1;
    float surfaceParam2;
    float surfaceParam3;
} pc;

// Flag word of the push block and the material record.
const int FLAG_DOUBLE_SIDED = 1 << 0;
const int FLAG_SKINNED = 1 << 3;
const int FLAG_VEGETATION = 1 << 4;
const int FLAG_WATER = 1 << 5;
const int FLAG_HAS_HEIGHT = 1 << 10;
const int FLAG_HAS_BASE_COLOR = 1 << 16;
const int FLAG_HAS_NORMAL = 1 << 17;
const int FLAG_HAS_METALLIC_ROUGHNESS = 1 << 18;
const int FLAG_HAS_EMISSIVE = 1 << 19;
const int FLAG_FLAT_SHADING = 1 << 20;
const int FLAG_VERTEX_SNAPPING = 1 << 22;

int AlphaModeOf(int flagWord)
{
    return (flagWord >> 8) & 3;
}

// Shading flags of the lighting record.
const uint SHADING_HALF_LAMBERT = 1u << 5;

#endif
