#version 450
// Root-to-tip shrub colour, darker roots on some shrubs, snow, soft directional light and fog.
#include "scene_uniforms.glsl"
#include "vegetation.glsl"

layout(location = 0) in vec3 fragWorldPos;
layout(location = 1) in vec3 fragNormal;
layout(location = 2) in float fragHeightFraction;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity; // shrubs do not move the velocity target

void main()
{
    float snow = lighting.fogColorSnow.a;
    float h = clamp(fragHeightFraction, 0.0, 1.0);
    vec3 tip = pc.emissiveColor; // the volume's tip colour
    if (snow > 0.0) {
        tip = mix(tip, vec3(0.93, 0.95, 0.98), snow);
    }
    vec3 albedo = mix(pc.baseColor, tip, h);
    albedo *= 1.0 - 2.0 * max(-fragHeightFraction, 0.0);
    if (snow > 0.5) {
        albedo = mix(albedo, vec3(0.88, 0.90, 0.93), (snow - 0.5) * 2.0 * 0.4);
    }
    outColor = vec4(VegetationShade(albedo, fragNormal, fragWorldPos), 1.0);
    outVelocity = vec2(0.0);
}
