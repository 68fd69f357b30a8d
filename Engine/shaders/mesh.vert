#version 450
#include "scene_common.glsl"
#include "scene_vertex.glsl"

layout(location = 0) out vec3 fragNormal;
layout(location = 1) out vec2 fragUV;
layout(location = 2) out vec4 fragColor;

void main()
{
    vec4 world = pc.model * (SkinMatrix() * vec4(inPosition, 1.0));
    fragNormal = mat3(pc.model) * inNormal;
    fragUV = inUV;
    fragColor = inColor;
    gl_Position = ubo.viewProj * world;
}
