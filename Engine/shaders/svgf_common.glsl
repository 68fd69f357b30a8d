// The set and push block every pass of the spatiotemporal variance-guided filter shares.
#ifndef SVGF_COMMON_GLSL
#define SVGF_COMMON_GLSL

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform PushConstants
{
    int stepSize;
    float temporalAlpha;
    float sigmaDepth;
    float sigmaNormal;
    float sigmaLuminance;
    int iteration;
    int flags; // bit 0: visibility signal; bit 1: history valid
    int pad;
}
pc;

const int kHistoryValid = 2;

float Luminance(vec3 colour) { return dot(colour, vec3(0.2126, 0.7152, 0.0722)); }

#endif
