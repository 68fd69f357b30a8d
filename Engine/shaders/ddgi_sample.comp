#version 450
// Screen irradiance: each pixel's world position from its depth, blended from the eight probes around it by
// trilinear weights, with probes the depth tiles show to be occluded weighted out (Chebyshev test).
layout(local_size_x = 8, local_size_y = 8) in;

#include "ddgi_common.glsl"

layout(binding = 0, rgba16f) uniform writeonly image2D screenIrradiance;
layout(binding = 1) uniform sampler2D depthImage;
layout(binding = 2) uniform sampler2D normalImage;
layout(binding = 3) uniform sampler2D irradianceAtlas;
layout(binding = 4) uniform sampler2D depthAtlas;
layout(std140, binding = 5) uniform SampleParams
{
    mat4 inverseViewProjection;
    vec3 probeOrigin;
    float probeSpacing;
    ivec3 probeCounts;
    uint octSize;
    uint probesPerRow;
    uint width;
    uint height;
    uint pad;
}
params;

void main()
{
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= params.width || pixel.y >= params.height) {
        return;
    }
    ivec2 at = ivec2(pixel);
    float depth = texelFetch(depthImage, at, 0).r;
    if (depth >= 1.0) {
        imageStore(screenIrradiance, at, vec4(0.0));
        return;
    }
    vec2 ndc = (vec2(pixel) + 0.5) / vec2(params.width, params.height) * 2.0 - 1.0;
    vec4 h = params.inverseViewProjection * vec4(ndc, depth, 1.0);
    vec3 position = h.xyz / h.w;
    vec3 normal = texelFetch(normalImage, at, 0).xyz;
    normal = dot(normal, normal) > 0.0 ? normalize(normal) : vec3(0.0, 1.0, 0.0);

    ivec3 last = max(params.probeCounts - 1, ivec3(0));
    vec3 grid = (position - params.probeOrigin) / params.probeSpacing;
    ivec3 base = clamp(ivec3(floor(grid)), ivec3(0), max(last - 1, ivec3(0)));
    vec3 alpha = clamp(grid - vec3(base), 0.0, 1.0);
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        ivec3 offset = ivec3(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1);
        ivec3 cell = min(base + offset, last);
        vec3 trilinear = mix(1.0 - alpha, alpha, vec3(offset));
        float weight = trilinear.x * trilinear.y * trilinear.z;
        uint probe = uint(cell.x + cell.y * params.probeCounts.x + cell.z * params.probeCounts.x * params.probeCounts.y);
        ivec2 tile = TileOrigin(probe, params.probesPerRow, params.octSize);
        vec3 probePosition = params.probeOrigin + vec3(cell) * params.probeSpacing;
        vec3 toPoint = position - probePosition;
        float distance = length(toPoint);
        if (distance > 1e-4) {
            vec2 moments = texelFetch(depthAtlas, tile + OctTexel(toPoint / distance, params.octSize), 0).rg;
            if (distance > moments.x) {
                float variance = abs(moments.y - moments.x * moments.x);
                float gap = distance - moments.x;
                weight *= variance / max(variance + gap * gap, 1e-6);
            }
        }
        sum += weight * texelFetch(irradianceAtlas, tile + OctTexel(normal, params.octSize), 0).rgb;
        weights += weight;
    }
    vec3 result = weights > 1e-6 ? sum / weights : vec3(0.0);
    imageStore(screenIrradiance, at, vec4(result, 1.0));
}
