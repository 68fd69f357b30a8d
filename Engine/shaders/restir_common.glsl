// What the three reservoir passes share: the reservoir buffers, the light list, the light estimate, the
// reconstruction of a pixel from the depth and the reservoir's final weight.
#ifndef RESTIR_COMMON_GLSL
#define RESTIR_COMMON_GLSL

#include "rt_common.glsl"

struct Reservoir {
    uint selectedLight;
    float weightSum;
    float sampleWeight; // unbiased contribution weight W of the chosen light
    uint sampleCount;   // candidates M the reservoir stands for
};

struct RTLight {
    vec3 position;
    float range;
    vec3 direction;
    float intensity;
    vec3 color;
    int type; // 0 directional, 1 point, other spot
    float innerCutoff;
    float outerCutoff;
    float pad0;
    float pad1;
};

layout(set = 0, binding = 16, std430) readonly buffer NEELightBuffer { RTLight lights[]; };
layout(set = 0, binding = 19, std430) buffer ReservoirBuffer { Reservoir reservoirs[]; };
layout(set = 0, binding = 20, std430) readonly buffer PrevReservoirBuffer { Reservoir prevReservoirs[]; };

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

const vec3 kLuminance = vec3(0.2126, 0.7152, 0.0722);
const Reservoir kEmptyReservoir = Reservoir(0u, 0.0, 0.0, 0u);

// The reservoirs keep the size they were made with while the window may have grown: an index past a buffer's
// end is no pixel of it.
bool InReservoirs(uint index) { return index < uint(reservoirs.length()); }
bool InPrevReservoirs(uint index) { return index < uint(prevReservoirs.length()); }

uint PixelIndex(ivec2 pixel) { return uint(pixel.y) * uint(uLight.screenSize.x) + uint(pixel.x); }

bool OnScreen(ivec2 pixel)
{
    return pixel.x >= 0 && pixel.y >= 0 && float(pixel.x) < uLight.screenSize.x && float(pixel.y) < uLight.screenSize.y;
}

float DepthAt(ivec2 pixel) { return textureLod(depthTex, (vec2(pixel) + 0.5) / uLight.screenSize, 0.0).r; }

vec3 WorldAt(ivec2 pixel, float depth) { return WorldFromDepth((vec2(pixel) + 0.5) / uLight.screenSize, depth); }

// No normal image exists: the normal comes from the neighbouring depths.
vec3 NormalAt(ivec2 pixel, vec3 world) { return NormalFromDepths((vec2(pixel) + 0.5) / uLight.screenSize, world); }

// distanceBias2 is the square of the bias below which a point light's distance does not count; it never reaches
// 0, so a light on the surface gives a finite weight.
float EstimateLightContribution(RTLight light, vec3 world, vec3 normal, float distanceBias2)
{
    vec3 toLight;
    float attenuation = 1.0;
    if (light.type == 0) {
        toLight = -light.direction;
    } else {
        vec3 d = light.position - world;
        float dist = length(d);
        toLight = d / max(dist, 1e-6);
        attenuation = 1.0 / max(max(dist * dist, distanceBias2), 1e-12);
        if (light.range > 0.0 && dist > light.range) {
            attenuation = 0.0;
        }
        if (light.type != 1) {
            float cosAngle = dot(-toLight, light.direction);
            if (cosAngle <= light.outerCutoff) {
                attenuation = 0.0;
            } else if (cosAngle < light.innerCutoff) {
                float t = (cosAngle - light.outerCutoff) / max(light.innerCutoff - light.outerCutoff, 1e-6);
                attenuation *= t * t;
            }
        }
    }
    return dot(light.color * light.intensity, kLuminance) * attenuation * max(dot(normal, toLight), 0.0);
}

// The reuse passes weigh a light with the fixed bias of 0.1 (0.01 squared distance).
float ReuseTarget(uint light, uint lightCount, vec3 world, vec3 normal)
{
    return light < lightCount ? EstimateLightContribution(lights[light], world, normal, 0.01) : 0.0;
}

void FinalizeWeight(inout Reservoir r, float target)
{
    r.sampleWeight =
        target > 1e-10 && r.sampleCount > 0u ? (r.weightSum / float(r.sampleCount)) / target : 0.0;
}

#endif
