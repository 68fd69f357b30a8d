#version 450
#include "cull_common.glsl"

layout(local_size_x = 64) in;

layout(std140, set = 0, binding = 2) uniform HiZParams {
    vec4 planes[6];
    mat4 viewProj;
    float pyramidWidth;
    float pyramidHeight;
    float depthBias;
    uint objectCount;
} params;

layout(set = 0, binding = 5) uniform sampler2D hiZPyramid;
layout(std430, set = 0, binding = 6) buffer Occlusion { uint occluded[]; };

layout(push_constant) uniform Phase { uint phase; } pushPhase;

// True when the whole screen rectangle of the box lies behind the pyramid's farthest depth.
bool Occluded(CullObject object)
{
    vec2 lo = vec2(1.0);
    vec2 hi = vec2(0.0);
    float nearest = 1.0;
    for (int i = 0; i < 8; ++i) {
        vec3 corner = vec3((i & 1) != 0 ? object.boundsMax.x : object.boundsMin.x,
                           (i & 2) != 0 ? object.boundsMax.y : object.boundsMin.y,
                           (i & 4) != 0 ? object.boundsMax.z : object.boundsMin.z);
        vec4 clip = params.viewProj * (object.model * vec4(corner, 1.0));
        if (clip.w <= 0.0) {
            return false;
        }
        vec3 ndc = clip.xyz / clip.w;
        vec2 uv = ndc.xy * 0.5 + 0.5;
        lo = min(lo, uv);
        hi = max(hi, uv);
        nearest = min(nearest, ndc.z);
    }
    lo = clamp(lo, 0.0, 1.0);
    hi = clamp(hi, 0.0, 1.0);
    vec2 size = (hi - lo) * vec2(params.pyramidWidth, params.pyramidHeight);
    float level = ceil(log2(max(max(size.x, size.y), 1.0)));
    float farthest = max(max(textureLod(hiZPyramid, lo, level).r, textureLod(hiZPyramid, hi, level).r),
                         max(textureLod(hiZPyramid, vec2(lo.x, hi.y), level).r,
                             textureLod(hiZPyramid, vec2(hi.x, lo.y), level).r));
    return nearest > farthest + params.depthBias;
}

void main()
{
    uint index = gl_GlobalInvocationID.x;
    if (index >= params.objectCount) {
        return;
    }
    CullObject object = objects[index];
    if (pushPhase.phase == 0u) {
        bool visible = BoxInFrustum(object, params.planes);
        bool hidden = visible && Occluded(object);
        occluded[index] = hidden ? 1u : 0u;
        visibility[index] = (visible && !hidden) ? 1u : 0u;
        if (visible && !hidden && object.gpuDraw != 0u) {
            EmitDraw(index, object);
        }
        return;
    }
    // Second phase: objects hidden by last frame's depth are kept hidden until a fresh pyramid says otherwise.
    if (occluded[index] != 0u) {
        visibility[index] = 0u;
    }
}
