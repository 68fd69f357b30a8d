#version 450
// Lit sprites: Blinn-Phong from the scene's lights with an optional normal map, then fog. The colour stays
// linear: the sRGB target encodes it.
#include "scene_uniforms.glsl"

layout(set = 0, binding = SCENE_BINDING_BASE_COLOR_MAP) uniform sampler2D baseColorTexture;
layout(set = 0, binding = SCENE_BINDING_NORMAL_MAP) uniform sampler2D normalMap;

layout(location = 0) in vec2 fragUV;
layout(location = 1) in vec4 fragTintAlpha;
layout(location = 2) in vec3 fragWorldPos;
layout(location = 3) in vec3 fragNormal;
layout(location = 4) in vec4 fragTangent;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity; // sprites do not move the velocity target

const float kShininess = 32.0;

vec3 BlinnPhong(vec3 normal, vec3 V, vec3 L, vec3 lightColor, float k, vec3 albedo)
{
    vec3 H = normalize(L + V);
    return max(dot(normal, L), 0.0) * lightColor * k * albedo +
           0.04 * pow(max(dot(normal, H), 0.0), kShininess) * lightColor * k;
}

void main()
{
    vec4 t = texture(baseColorTexture, fragUV);
    vec3 albedo = t.rgb * fragTintAlpha.rgb;
    float alpha = t.a * fragTintAlpha.a;
    if (alpha < 0.01) {
        discard;
    }
    vec3 normal = normalize(fragNormal);
    if ((pc.flags & FLAG_HAS_NORMAL) != 0) {
        vec3 N = normal;
        vec3 T = normalize(fragTangent.xyz);
        T = normalize(T - dot(T, N) * N);
        vec3 B = cross(N, T) * fragTangent.w;
        normal = normalize(mat3(T, B, N) * (2.0 * texture(normalMap, fragUV).rgb - 1.0));
    }
    vec3 V = normalize(lighting.cameraPos - fragWorldPos);
    vec3 result = lighting.ambientColor * lighting.ambientIntensity * albedo;
    for (uint i = 0u; i < min(lighting.directionalLightCount, 4u); ++i) {
        DirectionalLight light = lighting.directionalLights[i];
        result += BlinnPhong(normal, V, -normalize(light.direction), light.color, light.intensity, albedo);
    }
    for (uint i = 0u; i < min(lighting.pointLightCount, 64u); ++i) {
        PointLight light = lighting.pointLights[i];
        float d = distance(fragWorldPos, light.position);
        if (d > light.range) {
            continue;
        }
        float attenuation = 1.0 / (light.constantAtten + light.linearAtten * d + light.quadraticAtten * d * d);
        result += BlinnPhong(normal, V, normalize(light.position - fragWorldPos), light.color,
                             light.intensity * attenuation, albedo);
    }
    for (uint i = 0u; i < min(lighting.spotLightCount, 32u); ++i) {
        SpotLight light = lighting.spotLights[i];
        float d = distance(fragWorldPos, light.position);
        if (d > light.range) {
            continue;
        }
        float attenuation = 1.0 / (light.constantAtten + light.linearAtten * d + light.quadraticAtten * d * d);
        vec3 L = normalize(light.position - fragWorldPos);
        float theta = dot(L, -normalize(light.direction));
        float spot = clamp((theta - light.outerCutoff) / (light.innerCutoff - light.outerCutoff), 0.0, 1.0);
        if (spot > 0.0) {
            result += BlinnPhong(normal, V, L, light.color, light.intensity * attenuation * spot, albedo);
        }
    }
    vec4 fog = lighting.fogParams; // density, start, end, height falloff
    if (fog.x > 0.0) {
        float span = max(fog.z - fog.y, 0.001);
        float f = clamp((distance(lighting.cameraPos, fragWorldPos) - fog.y) / span, 0.0, 1.0) * fog.x *
                  exp(-max(fragWorldPos.y, 0.0) * fog.w);
        result = mix(result, lighting.fogColorSnow.xyz, f);
    }
    outColor = vec4(result, alpha);
    outVelocity = vec2(0.0);
}
