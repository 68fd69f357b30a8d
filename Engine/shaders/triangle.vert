#version 450
// Main mesh vertex shader: skinning first, then the model matrix; indirect draws read their object record.
#include "scene_bindings.h"
#include "scene_uniforms.glsl"
#include "scene_objects.glsl"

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

layout(location = 0) out vec3 fragWorldPos;
layout(location = 1) out vec3 fragNormal;
layout(location = 2) out vec2 fragUV;
layout(location = 3) out vec4 fragColor;
layout(location = 4) out vec4 fragTangent;
layout(location = 5) flat out int fragFlags;
layout(location = 6) flat out vec4 fragBaseColor; // rgb base colour, a opacity
layout(location = 7) out vec4 fragCurrClip;
layout(location = 8) out vec4 fragPrevClip;
// An indirect draw's first instance is its object record.
layout(location = 10) flat out uint fragObjectIndex;

void main()
{
    bool indirectMode = pc.parallaxScale == -1.0;
    mat4 model = pc.model;
    mat4 prevModel = pc.model;
    int flagWord = pc.flags;
    vec4 baseColor = vec4(pc.baseColor, pc.opacity);
    if (indirectMode) {
        ObjectData object = objectData[gl_InstanceIndex];
        model = object.model;
        prevModel = object.prevModel;
        flagWord = object.flags;
        baseColor = vec4(object.baseColor, object.opacity);
    }

    mat4 skin = (flagWord & FLAG_SKINNED) != 0 ? SkinMatrix() : mat4(1.0);
    vec4 local = skin * vec4(inPosition, 1.0);
    vec4 world = model * local;
    mat3 normalMatrix = transpose(inverse(mat3(model) * mat3(skin)));

    fragWorldPos = world.xyz;
    fragNormal = normalize(normalMatrix * inNormal);
    fragTangent = vec4(normalize(mat3(model) * mat3(skin) * inTangent.xyz + vec3(1e-6)), inTangent.w);
    fragUV = inUV;
    fragColor = inColor;
    fragFlags = flagWord;
    fragBaseColor = baseColor;
    fragObjectIndex = indirectMode ? uint(gl_InstanceIndex) : 0u;

    vec4 clip = ubo.proj * ubo.view * world;
    if ((flagWord & FLAG_VERTEX_SNAPPING) != 0) {
        float resolution = float(max(((flagWord >> 24) & 31) * 8, 8));
        clip.xy = floor(clip.xy / clip.w * resolution + 0.5) / resolution * clip.w;
    }
    fragCurrClip = clip;
    fragPrevClip = ubo.prevViewProj * (prevModel * local);
    gl_Position = clip;
}
