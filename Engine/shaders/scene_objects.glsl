// Object records of GPU-driven draws, indexed by the instance index.
#ifndef SCENE_OBJECTS_GLSL
#define SCENE_OBJECTS_GLSL

#include "scene_bindings.h"

struct ObjectData {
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
    uint teleported;
    uint materialIndex; // the entity's material record (a draw binds the record it reads)
    uint _objPad;
    mat4 prevModel;
};

layout(std430, set = 0, binding = SCENE_BINDING_OBJECT_DATA) readonly buffer ObjectDataSSBO {
    ObjectData objectData[];
};

#endif
