// The material record of the draw: the material buffer seen from the draw's dynamic offset.
#ifndef SCENE_MATERIAL_GLSL
#define SCENE_MATERIAL_GLSL

#include "scene_bindings.h"

layout(std430, set = 0, binding = SCENE_BINDING_MATERIALS) readonly buffer MaterialSSBO {
    vec3 matBaseColor;
    float matMetallic;
    vec3 matEmissiveColor;
    float matRoughness;
    float matEmissiveStrength;
    float matOpacity;
    float matAlphaCutoff;
    int matFlags;
    float matTransmission;
    float matIOR;
    float matThickness;
    float matSSSIntensity;
    vec3 matSSSColor;
    float matSSSRadius;
    uint matBaseColorTexIdx;
    uint matHeightTexIdx;
    uint matNormalTexIdx;
    uint matMetallicRoughnessTexIdx;
    uint matEmissiveTexIdx;
    uint matMatcapTexIdx;
    uint _bindlessPad0;
    uint _bindlessPad1;
} materialData;

#endif
