#version 450
// Fluid cells in their own colour and opacity; the pushed opacity scales them all.
#include "scene_uniforms.glsl"

layout(location = 0) in vec4 fragColor;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity; // fluid cells do not move the velocity target

void main()
{
    float alpha = fragColor.a * pc.opacity;
    if (alpha < 0.01) {
        discard;
    }
    outColor = vec4(fragColor.rgb, alpha);
    outVelocity = vec2(0.0);
}
