#version 460
// The result of a colour signal.
#define SVGF_OUTPUT_FORMAT rgba16f
#include "svgf_copy.glsl"
