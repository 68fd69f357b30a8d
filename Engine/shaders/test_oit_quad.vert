#version 450

// Test geometry for the transparency targets: one screen rectangle (two triangles, no vertex buffer).
layout(push_constant) uniform QuadConstants {
    vec4 rect;  // x0, y0, x1, y1 in clip space
    vec4 color; // rgb and alpha
} quad;

void main()
{
    const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(1, 1), vec2(0, 1), vec2(0, 0));
    vec2 c = corners[gl_VertexIndex];
    gl_Position = vec4(mix(quad.rect.xy, quad.rect.zw, c), 0.0, 1.0);
}
