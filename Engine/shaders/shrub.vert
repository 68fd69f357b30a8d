#version 450
// Shrubs of three crossed quads scattered over the volume by instance index; some are darker at the root.
#include "scene_uniforms.glsl"
#include "vegetation.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUV;

layout(location = 0) out vec3 fragWorldPos;
layout(location = 1) out vec3 fragNormal;
layout(location = 2) out float fragHeightFraction;

void main()
{
    uint i = uint(gl_InstanceIndex);
    vec3 origin;
    float r;
    float rot;
    VegetationPlace(pc.model, i, origin, r, rot);
    float darkening = 0.15 * VegetationHash(11u * i + 3u);
    float height = pc.emissiveStrength + (2.0 * r - 1.0) * pc.opacity;
    float width = pc.alphaCutoff;
    vec3 turned = VegetationTurn(vec3(inPosition.x * width, inPosition.y * height, inPosition.z * width), rot);
    float hf = inUV.y;
    float w = pow(hf, 1.5);

    vec3 dir = lighting.windData.xyz;
    float t = lighting.windData.w;
    float sway = pc.parallaxScale;
    float offset1 = sin(dot(origin.xz, vec2(0.12, 0.2)) + 1.5 * t) * w * sway;
    float offset2 = sin(dot(origin.xz, vec2(0.35, 0.5)) + 3.5 * t) * w * sway * 0.25;
    vec3 worldPos = origin + turned + dir * (offset1 + offset2);
    worldPos = VegetationCurve(VegetationPlayerPush(worldPos, w));

    gl_Position = ubo.proj * ubo.view * vec4(worldPos, 1.0);
    fragWorldPos = worldPos;
    fragNormal = normalize(vec3(sin(rot), 0.6, cos(rot)));
    fragHeightFraction = hf - darkening;
}
