#version 460
#extension GL_EXT_ray_tracing : require

layout(location = 0) rayPayloadInEXT vec4 bounce;

void main()
{
    float t = 0.5 * (gl_WorldRayDirectionEXT.y + 1.0);
    bounce = vec4(mix(vec3(0.4, 0.45, 0.5), vec3(0.6, 0.8, 1.0), t) * 0.5, 0.0);
}
