#version 450
#extension GL_GOOGLE_include_directive : require

#include "gui_colour.glsl"

// The GUI on an sRGB target with two-source blending: the target becomes overBlack + slope * dst per channel,
// the blend adding the first output and multiplying the target by the second.
layout(set = 0, binding = 0) uniform sampler2D guiTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inUV;

layout(location = 0, index = 0) out vec4 outColor;
layout(location = 0, index = 1) out vec4 outSlope;

void main() {
    vec3 overBlack;
    vec3 slope;
    SrgbMixLine(inColor, texture(guiTexture, inUV), overBlack, slope);
    outColor = vec4(overBlack, 1.0 - slope.g);
    outSlope = vec4(slope, slope.g);
}
