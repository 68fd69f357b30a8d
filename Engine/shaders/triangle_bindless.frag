#version 450
// Main mesh fragment shader reading the material textures from the bindless table.
#define MESH_BINDLESS 1
#include "mesh_shading.glsl"
