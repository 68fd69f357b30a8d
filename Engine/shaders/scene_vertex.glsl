// Vertex inputs of the 96-byte mesh vertex and the skinning every scene vertex shader applies.
#ifndef SCENE_VERTEX_GLSL
#define SCENE_VERTEX_GLSL

#include "scene_bindings.h"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUV;
layout(location = 3) in vec4 inColor;
layout(location = 4) in vec4 inTangent;
layout(location = 5) in vec4 inBoneWeights;
layout(location = 6) in uvec4 inBoneIndices;

layout(std430, set = 0, binding = SCENE_BINDING_BONES) readonly buffer BoneMatrices {
    mat4 boneMatrices[];
};

// Model-space skinning matrix of the vertex; identity when it carries no weights.
mat4 SkinMatrix()
{
    float total = inBoneWeights.x + inBoneWeights.y + inBoneWeights.z + inBoneWeights.w;
    if (total <= 0.0) {
        return mat4(1.0);
    }
    // An index past the bound bones reads the last one: a bad mesh never reads outside the binding.
    uvec4 bones = min(inBoneIndices, uvec4(uint(boneMatrices.length()) - 1u));
    return boneMatrices[bones.x] * inBoneWeights.x + boneMatrices[bones.y] * inBoneWeights.y +
           boneMatrices[bones.z] * inBoneWeights.z + boneMatrices[bones.w] * inBoneWeights.w;
}

#endif
