#version 460
// Merges the reservoir the same surface point had last frame, its history capped at temporalMaxHistory.
#include "restir_common.glsl"

// Screen motion in pixels; the placeholder reads as none.
layout(set = 0, binding = 4) uniform sampler2D velocityTex;

layout(push_constant) uniform Push
{
    uint totalLightCount;
    uint temporalMaxHistory;
    float depthThreshold;
    float normalThreshold;
    uint frameCount;
}
pc;

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (!OnScreen(pixel)) {
        return;
    }
    uint index = PixelIndex(pixel);
    if (!InReservoirs(index) || pc.totalLightCount == 0u) {
        return;
    }
    Reservoir current = reservoirs[index];
    if (current.sampleCount == 0u) {
        return;
    }
    vec2 uv = (vec2(pixel) + 0.5) / uLight.screenSize;
    ivec2 previous = ivec2(floor(vec2(pixel) + 0.5 - textureLod(velocityTex, uv, 0.0).rg));
    if (!OnScreen(previous)) {
        return;
    }
    uint previousIndex = PixelIndex(previous);
    if (!InPrevReservoirs(previousIndex)) {
        return;
    }
    float depth = DepthAt(pixel);
    float previousDepth = DepthAt(previous);
    if (depth >= 1.0 || previousDepth >= 1.0 || abs(depth - previousDepth) / max(depth, 1e-6) > pc.depthThreshold) {
        return;
    }
    vec3 world = WorldAt(pixel, depth);
    vec3 normal = NormalAt(pixel, world);
    vec3 previousNormal = NormalAt(previous, WorldAt(previous, previousDepth));
    if (dot(normal, previousNormal) < pc.normalThreshold) {
        return;
    }
    Reservoir prev = prevReservoirs[previousIndex];
    if (prev.sampleCount == 0u) {
        return;
    }
    if (prev.sampleCount > pc.temporalMaxHistory) {
        prev.weightSum *= float(pc.temporalMaxHistory) / float(prev.sampleCount);
        prev.sampleCount = pc.temporalMaxHistory;
    }
    float prevTarget = ReuseTarget(prev.selectedLight, pc.totalLightCount, world, normal);
    float mergeWeight = prevTarget * prev.sampleWeight * float(prev.sampleCount);
    uint rng = SeedFor(uvec2(pixel), pc.frameCount);
    float total = current.weightSum + mergeWeight;
    if (total > 1e-10 && RandomFloat(rng) < mergeWeight / total) {
        current.selectedLight = prev.selectedLight;
    }
    current.weightSum = total;
    current.sampleCount += prev.sampleCount;
    FinalizeWeight(current, ReuseTarget(current.selectedLight, pc.totalLightCount, world, normal));
    reservoirs[index] = current;
}
