#version 450

// A triangle from the vertex index alone, so tests can draw without vertex buffers.
layout(location = 0) out vec3 outColor;

const vec2 kPositions[3] = vec2[](vec2(0.0, -0.8), vec2(0.8, 0.8), vec2(-0.8, 0.8));

void main()
{
    gl_Position = vec4(kPositions[gl_VertexIndex], 0.5, 1.0);
    outColor = vec3(0.0, 1.0, 0.0);
}
