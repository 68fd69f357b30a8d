#version 450

// A transparent layer as weighted blended transparency writes it (weight 1): colour x alpha and alpha into the
// accumulation target, alpha into the revealage target (which the blend multiplies by 1 - alpha).
layout(push_constant) uniform QuadConstants {
    vec4 rect;
    vec4 color;
} quad;

layout(location = 0) out vec4 outAccum;
layout(location = 1) out float outReveal;

void main()
{
    outAccum = vec4(quad.color.rgb * quad.color.a, quad.color.a);
    outReveal = quad.color.a;
}
