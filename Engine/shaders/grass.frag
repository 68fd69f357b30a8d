#version 450
// Root-to-tip grass colour, snow on the tips, soft directional light and fog.
#include "scene_uniforms.glsl"
#include "vegetation.glsl"

layout(location = 0) in vec3 fragWorldPos;
layout(location = 1) in vec3 fragNormal;
layout(location = 2) in float fragHeightFraction;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity; // grass does not move the velocity target

void main()
{
    float snow = lighting.fogColorSnow.a;
    vec3 tip = pc.emissiveColor; // the volume's tip colour
    if (snow > 0.0) {
        tip = mix(tip, vec3(0.95, 0.97, 1.0), snow);
    }
    vec3 albedo = mix(pc.baseColor, tip, fragHeightFraction);
    if (snow > 0.5) {
        albedo = mix(albedo, vec3(0.9, 0.92, 0.95), (snow - 0.5) * 2.0 * 0.3);
    }
    outColor = vec4(VegetationShade(albedo, fragNormal, fragWorldPos), 1.0);
    outVelocity = vec2(0.0);
}
