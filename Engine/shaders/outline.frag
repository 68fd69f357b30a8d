#version 450
#include "scene_common.glsl"

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity;

void main()
{
    outColor = vec4(pc.baseColor.rgb, 1.0);
    outVelocity = vec2(0.0);
}
