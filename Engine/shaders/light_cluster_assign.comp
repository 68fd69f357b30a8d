#version 450
// Lists, per cluster, the first 32 lights whose sphere of influence reaches its box.
layout(local_size_x = 64) in;

#define CLUSTER_PARAMS_BINDING 5
#include "light_cluster_common.glsl"

struct ClusterLight {
    float position[3];
    float range;
    float color[3];
    float intensity;
    float direction[3];
    float outerConeAngle;
};

layout(std430, binding = 0) readonly buffer Bounds { ClusterBounds bounds[]; };
layout(std430, binding = 1) readonly buffer Lights { ClusterLight lights[]; };
layout(std430, binding = 2) writeonly buffer Grid { uvec2 grid[]; }; // (offset, count)
layout(std430, binding = 3) writeonly buffer Indices { uint indices[]; };
layout(std430, binding = 4) buffer Counter { uint used; };

bool Finite(float v) { return !isnan(v) && !isinf(v); }

void main()
{
    uint index = gl_GlobalInvocationID.x;
    if (index >= CLUSTER_COUNT) {
        return;
    }
    vec3 lo = bounds[index].minimum.xyz;
    vec3 hi = bounds[index].maximum.xyz;
    uint found[MAX_LIGHTS_PER_CLUSTER];
    uint count = 0u;
    uint total = min(params.lightCount, 1024u);
    for (uint j = 0u; j < total && count < MAX_LIGHTS_PER_CLUSTER; ++j) {
        ClusterLight light = lights[j];
        vec3 position = vec3(light.position[0], light.position[1], light.position[2]);
        vec3 color = vec3(light.color[0], light.color[1], light.color[2]);
        // A light with a broken value reaches nothing, so no NaN spreads into a cluster's list.
        if (!Finite(position.x) || !Finite(position.y) || !Finite(position.z) || !Finite(light.range) ||
            !(light.range > 0.0) || !Finite(color.r) || !Finite(color.g) || !Finite(color.b) ||
            !Finite(light.intensity)) {
            continue;
        }
        vec3 center = (params.view * vec4(position, 1.0)).xyz;
        vec3 nearest = clamp(center, lo, hi);
        vec3 gap = center - nearest;
        if (dot(gap, gap) <= light.range * light.range) {
            found[count++] = j;
        }
    }
    uint offset = count > 0u ? atomicAdd(used, count) : 0u;
    for (uint k = 0u; k < count; ++k) {
        indices[offset + k] = found[k];
    }
    grid[index] = uvec2(offset, count);
}
