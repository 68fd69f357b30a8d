#version 460
// Temporal reuse of a single-channel effect (shadows, ambient occlusion).
#define RT_REUSE_OUTPUT_FORMAT r16f
#include "rt_temporal_reuse.glsl"
