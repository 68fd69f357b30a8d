#version 450
// Main mesh fragment shader with the material textures bound per draw.
#include "mesh_shading.glsl"
