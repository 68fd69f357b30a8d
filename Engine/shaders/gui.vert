#version 450

// The GUI's vertices in screen pixels, mapped to clip space by a scale and an offset.
layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inUV;
layout(location = 2) in vec4 inColor;

layout(push_constant) uniform GuiConstants {
    vec2 scale;
    vec2 translate;
} constants;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outUV;

void main() {
    outColor = inColor; // sRGB-encoded, as the GUI gives them; the fragment stage converts for the target
    outUV = inUV;
    gl_Position = vec4(inPosition * constants.scale + constants.translate, 0.0, 1.0);
}
