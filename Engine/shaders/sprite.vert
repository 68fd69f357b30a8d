#version 450
// Unlit sprites: one instanced quad per sprite.
#include "scene_uniforms.glsl"
#include "sprite_instance.glsl"

void main()
{
    float c;
    float s;
    PlaceSprite(c, s);
}
