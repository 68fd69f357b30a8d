#version 450
// Flat outline colour (the push block's base colour); also the wireframe overlay's colour.
#include "scene_uniforms.glsl"

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity;

void main()
{
    outColor = vec4(pc.baseColor, 1.0);
    outVelocity = vec2(0.0);
}
