#version 460
#extension GL_EXT_ray_tracing : require

layout(location = 0) rayPayloadInEXT vec4 seen;

void main()
{
    float facing = max(dot(vec3(0.0, 1.0, 0.0), normalize(-gl_WorldRayDirectionEXT)), 0.0);
    seen = vec4(vec3(0.6) * (0.3 + 0.7 * facing), 1.0);
}
