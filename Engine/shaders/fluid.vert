#version 450
// Camera-facing quads of dense fluid cells, one instance per cell, each in its density-weighted colour.
#include "scene_uniforms.glsl"

layout(location = 0) in vec2 inQuadPos;
layout(location = 1) in vec2 inQuadUV;
layout(location = 2) in vec3 inWorldPos;
layout(location = 3) in float inCellSize;
layout(location = 4) in vec4 inColor; // rgb weighted colour, a weighted opacity

layout(location = 0) out vec4 fragColor;

void main()
{
    vec3 camRight = vec3(ubo.view[0][0], ubo.view[1][0], ubo.view[2][0]);
    vec3 camUp = vec3(ubo.view[0][1], ubo.view[1][1], ubo.view[2][1]);
    vec3 world = inWorldPos + (camRight * inQuadPos.x + camUp * inQuadPos.y) * inCellSize;
    gl_Position = ubo.proj * ubo.view * vec4(world, 1.0);
    fragColor = inColor;
}
