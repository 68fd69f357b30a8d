#version 450
// Unlit sprites: texture times tint; nearly transparent texels are dropped so they write no depth.
#include "scene_bindings.h"

layout(set = 0, binding = SCENE_BINDING_BASE_COLOR_MAP) uniform sampler2D baseColorTexture;

layout(location = 0) in vec2 fragUV;
layout(location = 1) in vec4 fragTintAlpha;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity; // sprites do not move the velocity target

void main()
{
    vec4 t = texture(baseColorTexture, fragUV);
    float alpha = t.a * fragTintAlpha.a;
    if (alpha < 0.01) {
        discard;
    }
    outColor = vec4(t.rgb * fragTintAlpha.rgb, alpha);
    outVelocity = vec2(0.0);
}
