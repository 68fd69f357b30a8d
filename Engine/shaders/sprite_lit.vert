#version 450
// Lit sprites: the unlit placement plus what the lighting needs; sprites face +z.
#include "scene_uniforms.glsl"
#include "sprite_instance.glsl"

layout(location = 2) out vec3 fragWorldPos;
layout(location = 3) out vec3 fragNormal;
layout(location = 4) out vec4 fragTangent;

void main()
{
    float c;
    float s;
    fragWorldPos = PlaceSprite(c, s);
    fragNormal = vec3(0.0, 0.0, 1.0);
    fragTangent = vec4(c, s, 0.0, 1.0);
}
