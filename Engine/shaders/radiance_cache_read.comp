#version 460
// Records a real dispatch with its push block; the cache's contents are not computed yet.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

void main() {}
