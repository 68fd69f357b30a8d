#version 450
// Bark-coloured trunks and root-to-tip canopies (snow on the canopy), soft directional light and fog.
#include "scene_uniforms.glsl"
#include "tree_push.glsl"
#include "vegetation.glsl"

layout(location = 0) in vec3 fragWorldPos;
layout(location = 1) in vec3 fragNormal;
layout(location = 2) in float fragUVy;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity; // trees do not move the velocity target

void main()
{
    vec3 albedo;
    if (fragUVy >= 0.5) {
        if (TREE_SEASON_FACTOR < 0.05) {
            discard; // a bare tree: no canopy
        }
        float ch = (fragUVy - 0.5) * 2.0;
        albedo = mix(TREE_CANOPY_BASE_COLOR, TREE_CANOPY_TIP_COLOR, ch);
        float snow = lighting.fogColorSnow.a;
        if (snow > 0.0) {
            albedo = mix(albedo, vec3(0.92, 0.95, 0.98), snow * 0.7);
        }
    } else {
        albedo = TREE_TRUNK_COLOR;
    }
    outColor = vec4(VegetationShade(albedo, fragNormal, fragWorldPos), 1.0);
    outVelocity = vec2(0.0);
}
