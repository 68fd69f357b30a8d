#version 450
// Depth only; the shadow view's light matrix arrives as the scene uniforms' proj x view.
#include "scene_uniforms.glsl"
#include "scene_vertex.glsl"

void main()
{
    gl_Position = ubo.proj * ubo.view * (pc.model * (SkinMatrix() * vec4(inPosition, 1.0)));
}
