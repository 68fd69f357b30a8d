#version 450
#extension GL_GOOGLE_include_directive : require

#include "gui_colour.glsl"

// The GUI on an sRGB target without two-source blending: the channels share one slope, their mean, carried
// by the alpha, so tinted shades lose some of their tint.
layout(set = 0, binding = 0) uniform sampler2D guiTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inUV;

layout(location = 0) out vec4 outColor;

void main() {
    vec3 overBlack;
    vec3 slope;
    SrgbMixLine(inColor, texture(guiTexture, inUV), overBlack, slope);
    float alpha = 1.0 - (slope.r + slope.g + slope.b) / 3.0;
    // The pipeline multiplies the colour by the alpha it is given, so the colour goes out divided by it.
    outColor = alpha > 0.0 ? vec4(min(overBlack / alpha, vec3(1.0)), alpha) : vec4(0.0);
}
