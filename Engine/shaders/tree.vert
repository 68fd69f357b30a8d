#version 450
// Trees of a tapering trunk and a crossed-quad canopy, scattered over the volume by instance index, each
// sized between 0.6 and 1.4 and swayed by the wind, the trunk more towards its top.
#include "scene_uniforms.glsl"
#include "tree_push.glsl"
#include "vegetation.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUV;

layout(location = 0) out vec3 fragWorldPos;
layout(location = 1) out vec3 fragNormal;
layout(location = 2) out float fragUVy;

void main()
{
    vec3 origin;
    float r;
    float rot;
    VegetationPlace(pc.model, uint(gl_InstanceIndex), origin, r, rot);
    float size = 0.6 + 0.8 * r;
    float tH = TREE_TRUNK_HEIGHT * size;
    float tW = TREE_TRUNK_WIDTH * size;
    float cR = TREE_CANOPY_RADIUS * size;
    float cO = TREE_CANOPY_OFFSET * size;
    bool canopy = inUV.y >= 0.5;
    float k = TREE_SEASON_FACTOR;

    vec3 p = inPosition;
    if (canopy) {
        p = vec3(p.x * 2.0 * cR * k, (p.y - 0.5) * cR * 2.0 * k + cO, p.z * 2.0 * cR * k);
    } else {
        p = vec3(p.x * 2.0 * tW, p.y * tH, p.z * 2.0 * tW);
    }
    vec3 turned = VegetationTurn(p, rot);

    vec3 dir = lighting.windData.xyz;
    float angle = sin(dot(origin.xz, vec2(0.08, 0.15)) + lighting.windData.w) * TREE_WIND_SWAY;
    vec3 displacement;
    if (canopy) {
        displacement = dir * angle;
    } else {
        float h = p.y / max(tH, 0.01);
        displacement = dir * (h * h * angle * 0.5);
    }
    vec3 worldPos = VegetationCurve(origin + turned + displacement);

    gl_Position = ubo.proj * ubo.view * vec4(worldPos, 1.0);
    fragWorldPos = worldPos;
    fragNormal = normalize(vec3(sin(rot), canopy ? 0.7 : 0.3, cos(rot)));
    fragUVy = inUV.y;
}
