#version 450
// Each cluster's view-space box, from the block's projection terms.
layout(local_size_x = 64) in;

#define CLUSTER_PARAMS_BINDING 1
#include "light_cluster_common.glsl"

layout(std430, binding = 0) writeonly buffer Bounds { ClusterBounds bounds[]; };

// The view-space point of NDC (x, y) at view distance depth.
vec3 ViewPoint(vec2 ndc, float depth)
{
    vec2 scale = vec2(params.scaleX, params.scaleY);
    vec2 offset = vec2(params.offsetX, params.offsetY);
    vec2 xy = params.orthographic != 0u ? (ndc - offset) / scale : (ndc + offset) * depth / scale;
    return vec3(xy, -depth);
}

void main()
{
    uint index = gl_GlobalInvocationID.x;
    if (index >= CLUSTER_COUNT) {
        return;
    }
    uint tx = index % CLUSTER_TILES_X;
    uint ty = (index / CLUSTER_TILES_X) % CLUSTER_TILES_Y;
    uint slice = index / (CLUSTER_TILES_X * CLUSTER_TILES_Y);
    vec2 tile = vec2(2.0 / float(CLUSTER_TILES_X), 2.0 / float(CLUSTER_TILES_Y));
    vec2 ndcMin = vec2(-1.0) + vec2(tx, ty) * tile;
    vec2 ndcMax = ndcMin + tile;
    float depths[2] = float[2](SliceDepth(slice), SliceDepth(slice + 1u));

    vec3 lo = vec3(3.0e38);
    vec3 hi = vec3(-3.0e38);
    for (int d = 0; d < 2; ++d) {
        for (int corner = 0; corner < 4; ++corner) {
            vec2 ndc = vec2((corner & 1) != 0 ? ndcMax.x : ndcMin.x, (corner & 2) != 0 ? ndcMax.y : ndcMin.y);
            vec3 p = ViewPoint(ndc, depths[d]);
            lo = min(lo, p);
            hi = max(hi, p);
        }
    }
    bounds[index].minimum = vec4(lo, 0.0);
    bounds[index].maximum = vec4(hi, 0.0);
}
