#version 460
#extension GL_EXT_ray_tracing : require

layout(location = 0) rayPayloadInEXT vec4 bounce;

void main() { bounce = vec4(vec3(0.5) * max(gl_HitTEXT * 0.01, 0.3), 1.0); }
