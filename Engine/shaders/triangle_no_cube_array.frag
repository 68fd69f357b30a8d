#version 450
// Main mesh fragment shader with per-draw material textures, for devices without cube-array images.
#define MESH_NO_CUBE_ARRAY 1
#include "mesh_shading.glsl"
