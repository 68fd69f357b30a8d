#version 450
// Pushes the surface out along its normal by the outline width (the push block's surfaceParam1).
#include "scene_uniforms.glsl"
#include "scene_vertex.glsl"

void main()
{
    vec4 local = SkinMatrix() * vec4(inPosition + normalize(inNormal) * pc.surfaceParam1, 1.0);
    gl_Position = ubo.proj * ubo.view * (pc.model * local);
}
