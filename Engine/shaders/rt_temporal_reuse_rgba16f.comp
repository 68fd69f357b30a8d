#version 460
// Temporal reuse of a colour effect (reflections, global illumination).
#define RT_REUSE_OUTPUT_FORMAT rgba16f
#include "rt_temporal_reuse.glsl"
