#version 450
// Depth only: the push block's model matrix is already the light's view-projection times the world matrix.
#include "scene_uniforms.glsl"
#include "scene_vertex.glsl"

void main()
{
    vec4 position = vec4(inPosition, 1.0);
    if ((pc.flags & FLAG_SKINNED) != 0) {
        position = SkinMatrix() * position;
    }
    gl_Position = pc.model * position;
}
