#version 460
// Streams min(initialCandidates, totalLightCount) uniformly chosen lights through one weighted reservoir per pixel.
#include "restir_common.glsl"

struct LightBVHNode {
    float boundsMinX;
    float boundsMinY;
    float boundsMinZ;
    float totalPower;
    float boundsMaxX;
    float boundsMaxY;
    float boundsMaxZ;
    int leftChild; // below 0: a leaf
    int rightChild;
    int lightIndex;
    int lightCount;
    float pad;
};
layout(set = 0, binding = 27, std430) readonly buffer LightBVHBuffer { LightBVHNode bvhNodes[]; };

layout(push_constant) uniform Push
{
    uint totalLightCount;
    uint initialCandidates;
    float distanceBias;
    uint frameCount;
    uint bvhNodeCount;
}
pc;

float ChildImportance(LightBVHNode node, vec3 world)
{
    vec3 nearest = clamp(world, vec3(node.boundsMinX, node.boundsMinY, node.boundsMinZ),
                         vec3(node.boundsMaxX, node.boundsMaxY, node.boundsMaxZ));
    vec3 d = world - nearest;
    return node.totalPower / (dot(d, d) + pc.distanceBias * pc.distanceBias);
}

uint TraverseBVH(vec3 world, inout uint rng, out float pdf)
{
    pdf = 1.0;
    uint node = 0u;
    for (int level = 0; level < 32; ++level) {
        if (node >= pc.bvhNodeCount || node >= uint(bvhNodes.length())) {
            break;
        }
        LightBVHNode current = bvhNodes[node];
        if (current.leftChild < 0) {
            return uint(max(current.lightIndex, 0));
        }
        float left = ChildImportance(bvhNodes[min(uint(current.leftChild), uint(bvhNodes.length()) - 1u)], world);
        float right = ChildImportance(bvhNodes[min(uint(max(current.rightChild, 0)), uint(bvhNodes.length()) - 1u)], world);
        float sum = left + right;
        float u = RandomFloat(rng);
        if (sum < 1e-10) {
            pdf *= 0.5;
            node = u < 0.5 ? uint(current.leftChild) : uint(max(current.rightChild, 0));
        } else if (u < left / sum) {
            pdf *= left / sum;
            node = uint(current.leftChild);
        } else {
            pdf *= right / sum;
            node = uint(max(current.rightChild, 0));
        }
    }
    return 0u;
}

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (!OnScreen(pixel)) {
        return;
    }
    uint index = PixelIndex(pixel);
    if (!InReservoirs(index)) {
        return;
    }
    float depth = DepthAt(pixel);
    if (pc.totalLightCount == 0u || depth >= 1.0) {
        reservoirs[index] = kEmptyReservoir;
        return;
    }
    vec3 world = WorldAt(pixel, depth);
    vec3 normal = NormalAt(pixel, world);
    Reservoir r = kEmptyReservoir;
    uint rng = SeedFor(uvec2(pixel), pc.frameCount);
    uint candidates = min(pc.initialCandidates, pc.totalLightCount);
    float bias2 = pc.distanceBias * pc.distanceBias;
    for (uint i = 0u; i < candidates; ++i) {
        uint candidate;
        float pdf;
        if (pc.bvhNodeCount > 0u) {
            candidate = min(TraverseBVH(world, rng, pdf), pc.totalLightCount - 1u);
        } else {
            candidate = min(uint(floor(RandomFloat(rng) * float(pc.totalLightCount))), pc.totalLightCount - 1u);
            pdf = 1.0 / float(pc.totalLightCount);
        }
        float weight = EstimateLightContribution(lights[candidate], world, normal, bias2) / max(pdf, 1e-10);
        r.weightSum += weight;
        r.sampleCount += 1u;
        if (RandomFloat(rng) < weight / max(r.weightSum, 1e-10)) {
            r.selectedLight = candidate;
        }
    }
    FinalizeWeight(r, EstimateLightContribution(lights[r.selectedLight], world, normal, bias2));
    reservoirs[index] = r;
}
