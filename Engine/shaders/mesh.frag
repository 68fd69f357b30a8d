#version 450
#include "scene_common.glsl"

layout(location = 0) in vec3 fragNormal;
layout(location = 1) in vec2 fragUV;
layout(location = 2) in vec4 fragColor;

layout(set = 0, binding = 3) uniform sampler2D baseColorTexture;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity;

void main()
{
    vec3 n = normalize(fragNormal);
    float light = 0.35 + 0.65 * max(dot(n, normalize(vec3(0.4, 0.8, 0.3))), 0.0);
    vec4 albedo = texture(baseColorTexture, fragUV) * fragColor * pc.baseColor;
    outColor = vec4(albedo.rgb * light, albedo.a);
    outVelocity = vec2(0.0);
}
