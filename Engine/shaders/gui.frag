#version 450

layout(set = 0, binding = 0) uniform sampler2D guiTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inUV;

layout(location = 0) out vec4 outColor;
// The main pass's velocity target: the GUI leaves it as the scene wrote it (the write mask is empty).
layout(location = 1) out vec2 outVelocity;

void main() {
    outColor = inColor * texture(guiTexture, inUV);
    outVelocity = vec2(0.0);
}
