#version 450

// Resolves the weighted blended transparency targets over the scene: the average transparent colour,
// with the covered part (1 - revealage) as alpha.
layout(set = 0, binding = 0) uniform sampler2D accumTexture;
layout(set = 0, binding = 1) uniform sampler2D revealTexture;

layout(location = 0) in vec2 fragUV;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 accum = texture(accumTexture, fragUV);
    float reveal = texture(revealTexture, fragUV).r;
    // Nothing transparent was drawn here: the scene stays as it is.
    if (reveal >= 1.0) {
        discard;
    }
    outColor = vec4(accum.rgb / max(accum.a, 0.00001), 1.0 - reveal);
}
