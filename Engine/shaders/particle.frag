#version 450
// Particles in the pushed colour; metallic above 0.5 selects a soft disc instead of the full quad.
#include "scene_uniforms.glsl"

layout(location = 0) in vec2 fragUV;
layout(location = 1) in float fragAlpha;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity; // particles do not move the velocity target

void main()
{
    float alpha = fragAlpha * pc.opacity;
    if (pc.metallic > 0.5) {
        alpha *= smoothstep(0.5, 0.2, length(fragUV - vec2(0.5)));
    }
    if (alpha < 0.01) {
        discard;
    }
    outColor = vec4(pc.baseColor, alpha);
    outVelocity = vec2(0.0);
}
