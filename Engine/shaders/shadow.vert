#version 450
#include "scene_common.glsl"
#include "scene_vertex.glsl"

// Depth only; the shadow view's light matrix arrives as the scene uniforms' viewProj.
void main()
{
    gl_Position = ubo.viewProj * (pc.model * (SkinMatrix() * vec4(inPosition, 1.0)));
}
