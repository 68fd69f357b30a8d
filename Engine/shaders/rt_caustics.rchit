#version 460
#extension GL_EXT_ray_tracing : require

layout(location = 0) rayPayloadInEXT vec4 focused;

void main() { focused = vec4(1.0, 1.0, 1.0, 0.3); }
