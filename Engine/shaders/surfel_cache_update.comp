#version 460
// Records a real dispatch of 64 surfels a group with its push block; the surfels are not updated yet.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

void main() {}
