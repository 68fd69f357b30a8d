// Culling records shared by the culling compute shaders.
#ifndef CULL_COMMON_GLSL
#define CULL_COMMON_GLSL

struct CullObject {
    vec4 boundsMin;
    vec4 boundsMax;
    mat4 model;
    uint entityIndex;
    uint reserved0;
    uint indexCount;
    uint firstIndex;
    int vertexOffset;
    uint gpuDraw;
    uint reserved1;
    uint reserved2;
};

struct DrawCommand {
    uint indexCount;
    uint instanceCount;
    uint firstIndex;
    int vertexOffset;
    uint firstInstance;
};

layout(std430, set = 0, binding = 0) readonly buffer Objects { CullObject objects[]; };
layout(std430, set = 0, binding = 1) writeonly buffer Draws { DrawCommand draws[]; };
layout(std430, set = 0, binding = 3) writeonly buffer Visibility { uint visibility[]; };
layout(std430, set = 0, binding = 4) buffer DrawCount { uint drawCount; };

// The world box of the local box under model, tested against each plane by its most positive corner.
bool BoxInFrustum(CullObject object, vec4 planes[6])
{
    vec3 localCenter = (object.boundsMin.xyz + object.boundsMax.xyz) * 0.5;
    vec3 localExtent = max((object.boundsMax.xyz - object.boundsMin.xyz) * 0.5, vec3(0.0));
    vec3 center = (object.model * vec4(localCenter, 1.0)).xyz;
    mat3 m = mat3(object.model);
    vec3 extent = abs(m[0]) * localExtent.x + abs(m[1]) * localExtent.y + abs(m[2]) * localExtent.z;
    for (int i = 0; i < 6; ++i) {
        float radius = dot(extent, abs(planes[i].xyz));
        if (dot(planes[i].xyz, center) + planes[i].w + radius < 0.0) {
            return false;
        }
    }
    return true;
}

void EmitDraw(uint index, CullObject object)
{
    uint slot = atomicAdd(drawCount, 1u);
    draws[slot] = DrawCommand(object.indexCount, 1u, object.firstIndex, object.vertexOffset, index);
}

#endif
