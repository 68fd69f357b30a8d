#version 450

// The GUI on a plain 8-bit target, where its colours mix as it means them.
layout(set = 0, binding = 0) uniform sampler2D guiTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inUV;

layout(location = 0) out vec4 outColor;

void main() { outColor = inColor * texture(guiTexture, inUV); }
