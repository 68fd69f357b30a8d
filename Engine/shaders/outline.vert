#version 450
#include "scene_common.glsl"
#include "scene_vertex.glsl"

// Pushes the surface out along its normal by the outline width (params0.x).
void main()
{
    vec4 local = SkinMatrix() * vec4(inPosition + normalize(inNormal) * pc.params0.x, 1.0);
    gl_Position = ubo.viewProj * (pc.model * local);
}
