#version 450
// Traces each probe's texel directions through the voxel grid (one thread per ray; a ray owns the texels
// r, r + raysPerProbe, ...) and blends radiance and hit distance into the probe's tiles by the hysteresis.
// A ray that leaves the grid gathers sky and sun light; one that hits a voxel gives 0 at its distance.
layout(local_size_x = 64) in;

#include "ddgi_common.glsl"

layout(binding = 0, rgba16f) uniform image2D irradiance;
layout(binding = 1, rg16f) uniform image2D depths;
layout(binding = 2) uniform sampler3D voxels;
layout(std140, binding = 3) uniform ProbeParams
{
    vec3 probeOrigin;
    float probeSpacing;
    ivec3 probeCounts;
    int raysPerProbe;
    vec3 voxelOrigin;
    float voxelExtent;
    uint voxelResolution;
    uint octSize;
    uint probesPerRow;
    float hysteresis;
    vec3 sunDirection; // the way the light travels
    float sunIntensity;
    vec3 sunColor;
    float pad0;
    vec3 skyColor;
    float pad1;
}
params;

// Distance to the first solid voxel along direction from origin; negative when the ray leaves the grid.
float Trace(vec3 origin, vec3 direction, out float travelled)
{
    float size = params.voxelExtent / float(params.voxelResolution);
    float step = size * 0.5;
    int steps = int(params.voxelResolution) * 4;
    int resolution = int(params.voxelResolution);
    travelled = 0.0;
    for (int i = 0; i < steps; ++i) {
        vec3 cell = (origin + direction * travelled - params.voxelOrigin) / size;
        ivec3 voxel = ivec3(floor(cell));
        if (any(lessThan(voxel, ivec3(0))) || any(greaterThanEqual(voxel, ivec3(resolution)))) {
            return -1.0;
        }
        if (texelFetch(voxels, voxel, 0).r > 0.5) {
            return travelled;
        }
        travelled += step;
    }
    return -1.0;
}

void main()
{
    uint rays = uint(max(params.raysPerProbe, 1));
    uint probe = gl_GlobalInvocationID.x / rays;
    uint ray = gl_GlobalInvocationID.x % rays;
    uint probes = uint(params.probeCounts.x * params.probeCounts.y * params.probeCounts.z);
    if (probe >= probes) {
        return;
    }
    uvec3 grid = uvec3(params.probeCounts);
    uvec3 cell = uvec3(probe % grid.x, (probe / grid.x) % grid.y, probe / (grid.x * grid.y));
    vec3 position = params.probeOrigin + vec3(cell) * params.probeSpacing;
    ivec2 tile = TileOrigin(probe, params.probesPerRow, params.octSize);
    float missDistance = params.voxelExtent * 1.7320508;
    uint texels = params.octSize * params.octSize;
    for (uint texel = ray; texel < texels; texel += rays) {
        ivec2 local = ivec2(int(texel % params.octSize), int(texel / params.octSize));
        vec2 uv = (vec2(local) + 0.5) / float(params.octSize) * 2.0 - 1.0;
        vec3 direction = OctDecode(uv);
        float travelled;
        float hit = Trace(position, direction, travelled);
        vec3 radiance;
        float distance;
        if (hit < 0.0) {
            radiance = params.skyColor + params.sunColor * params.sunIntensity * max(0.0, dot(direction, -params.sunDirection));
            distance = missDistance;
        } else {
            radiance = vec3(0.0);
            distance = hit;
        }
        ivec2 at = tile + local;
        vec4 previous = imageLoad(irradiance, at);
        imageStore(irradiance, at, vec4(mix(radiance, previous.rgb, params.hysteresis), 1.0));
        vec2 previousDepth = imageLoad(depths, at).rg;
        imageStore(depths, at, vec4(mix(vec2(distance, distance * distance), previousDepth, params.hysteresis), 0.0, 0.0));
    }
}
