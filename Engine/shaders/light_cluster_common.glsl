// The cluster grid and the block both cluster passes read. Clusters are 16 x 9 screen tiles by 24 depth
// slices spaced exponentially from the near to the far plane; cluster i is tile (i % 16, (i / 16) % 9) of
// slice i / 144.
#ifndef LIGHT_CLUSTER_COMMON_GLSL
#define LIGHT_CLUSTER_COMMON_GLSL

const uint CLUSTER_TILES_X = 16u;
const uint CLUSTER_TILES_Y = 9u;
const uint CLUSTER_SLICES = 24u;
const uint CLUSTER_COUNT = CLUSTER_TILES_X * CLUSTER_TILES_Y * CLUSTER_SLICES;
const uint MAX_LIGHTS_PER_CLUSTER = 32u;

layout(std140, binding = CLUSTER_PARAMS_BINDING) uniform ClusterParams
{
    mat4 view;
    float nearPlane;
    float farPlane;
    float scaleX;
    float scaleY;
    uint orthographic; // 0 perspective, 1 orthographic
    float offsetX;
    float offsetY;
    uint lightCount;
}
params;

struct ClusterBounds {
    vec4 minimum; // view space
    vec4 maximum;
};

// View-space distance (positive, in front of the camera) where slice k starts.
float SliceDepth(uint k)
{
    return params.nearPlane * pow(params.farPlane / params.nearPlane, float(k) / float(CLUSTER_SLICES));
}

#endif
