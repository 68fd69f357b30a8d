#version 450
// Camera-facing particle quads, one instance per particle; a stretch above 1 lengthens the quad upwards.
#include "scene_uniforms.glsl"

layout(location = 0) in vec2 inQuadPos;
layout(location = 1) in vec2 inQuadUV;
layout(location = 2) in vec3 inWorldPos;
layout(location = 3) in vec2 inSizeAlpha;
layout(location = 4) in vec2 inStretchDir;
layout(location = 5) in float inStretch;

layout(location = 0) out vec2 fragUV;
layout(location = 1) out float fragAlpha;

void main()
{
    vec3 camRight = vec3(ubo.view[0][0], ubo.view[1][0], ubo.view[2][0]);
    vec3 camUp = vec3(ubo.view[0][1], ubo.view[1][1], ubo.view[2][1]);
    vec2 local = inQuadPos;
    local.y *= max(inStretch, 1.0);
    float size = inSizeAlpha.x;
    vec3 world = inWorldPos + camRight * local.x * size + camUp * local.y * size;
    gl_Position = ubo.proj * ubo.view * vec4(world, 1.0);
    fragUV = inQuadUV;
    fragAlpha = inSizeAlpha.y;
}
