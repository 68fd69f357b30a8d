#version 460
// The result of a single-channel signal.
#define SVGF_OUTPUT_FORMAT r16f
#include "svgf_copy.glsl"
