#version 450
// Grass blades scattered over the volume by instance index: sized, turned, swayed by the wind and bent away
// from the player.
#include "scene_uniforms.glsl"
#include "vegetation.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUV;

layout(location = 0) out vec3 fragWorldPos;
layout(location = 1) out vec3 fragNormal;
layout(location = 2) out float fragHeightFraction;

void main()
{
    vec3 origin;
    float r;
    float rot;
    VegetationPlace(pc.model, uint(gl_InstanceIndex), origin, r, rot);
    float height = pc.emissiveStrength + (2.0 * r - 1.0) * pc.opacity;
    float width = pc.alphaCutoff;
    vec3 turned = VegetationTurn(vec3(inPosition.x * width, inPosition.y * height, inPosition.z), rot);
    float hf = inUV.y;
    float w = hf * hf;

    vec3 dir = lighting.windData.xyz;
    float t = lighting.windData.w;
    float sway = pc.parallaxScale;
    float offset1 = sin(dot(origin.xz, vec2(0.15, 0.25)) + 2.0 * t) * w * sway;
    float offset2 = sin(dot(origin.xz, vec2(0.4, 0.6)) + 4.5 * t) * w * sway * 0.3;
    vec3 worldPos = origin + turned + dir * (offset1 + offset2);
    worldPos = VegetationCurve(VegetationPlayerPush(worldPos, w));

    gl_Position = ubo.proj * ubo.view * vec4(worldPos, 1.0);
    fragWorldPos = worldPos;
    fragNormal = normalize(vec3(sin(rot), 0.5, cos(rot)));
    fragHeightFraction = hf;
}
