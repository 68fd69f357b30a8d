#version 460
#extension GL_EXT_ray_tracing : require

layout(location = 0) rayPayloadInEXT vec4 reflected;

void main()
{
    float t = 0.5 * (gl_WorldRayDirectionEXT.y + 1.0);
    reflected = vec4(mix(vec3(0.5, 0.6, 0.7), vec3(0.2, 0.4, 0.8), t), 0.0);
}
