// The material records (binding 2, one per draw through the dynamic offset) and the object records of
// indirect draws (binding 13).
#ifndef SCENE_MATERIAL_GLSL
#define SCENE_MATERIAL_GLSL

layout(std430, set = 0, binding = 2) readonly buffer MaterialSSBO {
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
