#version 460
// Merges the reservoirs of up to spatialNeighbors nearby pixels on a rotated Hammersley disk. The neighbours are
// read from the copy of the temporal result at binding 20, never from the buffer this pass rewrites, so no
// invocation sees another's merge.
#include "restir_common.glsl"

layout(push_constant) uniform Push
{
    uint totalLightCount;
    uint spatialNeighbors;
    float spatialRadius;
    float depthThreshold;
    float normalThreshold;
    uint frameCount;
}
pc;

float RadicalInverse(uint i) { return float(bitfieldReverse(i)) * 2.3283064365386963e-10; }

vec2 HammersleyDisk(uint i, uint count, float rotation)
{
    float r = sqrt(RadicalInverse(i));
    float angle = 6.28318530718 * (float(i) / float(count) + rotation);
    return r * vec2(cos(angle), sin(angle));
}

float Jacobian(RTLight light, vec3 neighbourWorld, vec3 world)
{
    if (light.type == 0) {
        return 1.0;
    }
    vec3 fromNeighbour = light.position - neighbourWorld;
    vec3 fromPixel = light.position - world;
    return clamp(dot(fromNeighbour, fromNeighbour) / max(dot(fromPixel, fromPixel), 1e-6), 0.01, 100.0);
}

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (!OnScreen(pixel)) {
        return;
    }
    uint index = PixelIndex(pixel);
    if (!InReservoirs(index) || !InPrevReservoirs(index) || pc.totalLightCount == 0u) {
        return;
    }
    Reservoir r = prevReservoirs[index];
    float depth = DepthAt(pixel);
    if (r.sampleCount == 0u || depth >= 1.0) {
        return;
    }
    vec3 world = WorldAt(pixel, depth);
    vec3 normal = NormalAt(pixel, world);
    uint rng = SeedFor(uvec2(pixel), pc.frameCount);
    float rotation = RandomFloat(rng);
    for (uint i = 0u; i < pc.spatialNeighbors; ++i) {
        ivec2 neighbour = pixel + ivec2(round(HammersleyDisk(i, pc.spatialNeighbors, rotation) * pc.spatialRadius));
        if (!OnScreen(neighbour) || neighbour == pixel) {
            continue;
        }
        uint neighbourIndex = PixelIndex(neighbour);
        if (!InPrevReservoirs(neighbourIndex)) {
            continue;
        }
        float neighbourDepth = DepthAt(neighbour);
        if (neighbourDepth >= 1.0 || abs(depth - neighbourDepth) / max(depth, 1e-6) > pc.depthThreshold) {
            continue;
        }
        vec3 neighbourWorld = WorldAt(neighbour, neighbourDepth);
        if (dot(normal, NormalAt(neighbour, neighbourWorld)) < pc.normalThreshold) {
            continue;
        }
        Reservoir other = prevReservoirs[neighbourIndex];
        if (other.sampleCount == 0u || other.selectedLight >= pc.totalLightCount) {
            continue;
        }
        RTLight light = lights[other.selectedLight];
        float target = EstimateLightContribution(light, world, normal, 0.01);
        float mergeWeight =
            target * other.sampleWeight * float(other.sampleCount) * Jacobian(light, neighbourWorld, world);
        if (mergeWeight <= 0.0) {
            continue;
        }
        float total = r.weightSum + mergeWeight;
        if (total > 1e-10 && RandomFloat(rng) < mergeWeight / total) {
            r.selectedLight = other.selectedLight;
        }
        r.weightSum = total;
        r.sampleCount += other.sampleCount;
    }
    FinalizeWeight(r, ReuseTarget(r.selectedLight, pc.totalLightCount, world, normal));
    reservoirs[index] = r;
}
