#version 450
// Pushes the surface out along its normal by the outline width; the outline record keeps the width at
// offset 76, where a mesh draw keeps its metallic value.
#include "scene_uniforms.glsl"
#include "scene_vertex.glsl"

void main()
{
    vec4 local = SkinMatrix() * vec4(inPosition + normalize(inNormal) * pc.metallic, 1.0);
    gl_Position = ubo.proj * ubo.view * (pc.model * local);
}
