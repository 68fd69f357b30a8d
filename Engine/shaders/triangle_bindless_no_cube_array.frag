#version 450
// Main mesh fragment shader reading the bindless table, for devices without cube-array images.
#define MESH_BINDLESS 1
#define MESH_NO_CUBE_ARRAY 1
#include "mesh_shading.glsl"
