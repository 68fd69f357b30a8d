// Body of the main mesh fragment shader; MESH_BINDLESS selects where the material textures come from, and
// MESH_NO_CUBE_ARRAY builds it for devices without cube-array images (no point light shadows there). The
// specialisation constants below narrow one pipeline to the material features its draws use.
#ifndef MESH_SHADING_GLSL
#define MESH_SHADING_GLSL

#include "scene_bindings.h"

#include "scene_uniforms.glsl"
#include "scene_material.glsl"
#include "scene_objects.glsl"

layout(location = 0) in vec3 fragWorldPos;
layout(location = 1) in vec3 fragNormal;
layout(location = 2) in vec2 fragUV;
layout(location = 3) in vec4 fragColor;
layout(location = 4) in vec4 fragTangent;
layout(location = 5) flat in int fragFlags;
layout(location = 6) flat in vec4 fragBaseColor;
layout(location = 7) in vec4 fragCurrClip;
layout(location = 8) in vec4 fragPrevClip;
// The record of this draw's material (of an indirect draw, the record its objects share textures with).
#define DRAW_MATERIAL materialData
// An indirect draw's object record, which holds its material values.
layout(location = 10) flat in uint fragObjectIndex;
#define DRAW_OBJECT objectData[fragObjectIndex]

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity;

// The flag bits the draws of this pipeline may carry (all by default): the branches of the others are compiled
// away, and without the alpha-mask bits nothing discards, so the depth test can come before the shading.
layout(constant_id = 0) const int MESH_FLAGS = -1;
// False for a pipeline that only draws with the push block, never an indirect draw's object record.
layout(constant_id = 1) const bool MESH_INDIRECT = true;

// A face whose texture coordinates are all equal (a palette texel) has zero derivatives, and lavapipe's
// anisotropic filter divides by them: such a face samples its one level-0 texel explicitly.
bool ConstantCoordinate(vec2 uv) { return all(equal(dFdx(uv), vec2(0.0))) && all(equal(dFdy(uv), vec2(0.0))); }
#define SAMPLE_2D(image, uv) (ConstantCoordinate(uv) ? textureLod(image, uv, 0.0) : texture(image, uv))

#ifdef MESH_BINDLESS
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 1, binding = BINDLESS_BINDING_TEXTURES) uniform sampler2D bindlessTextures[];

vec4 SampleMaterial(uint index, vec2 uv)
{
    return index == 0xFFFFFFFFu ? vec4(1.0) : SAMPLE_2D(bindlessTextures[nonuniformEXT(index)], uv);
}
vec4 BaseColorSample(vec2 uv) { return SampleMaterial(DRAW_MATERIAL.matBaseColorTexIdx, uv); }
vec4 NormalSample(vec2 uv) { return SampleMaterial(DRAW_MATERIAL.matNormalTexIdx, uv); }
vec4 MetallicRoughnessSample(vec2 uv) { return SampleMaterial(DRAW_MATERIAL.matMetallicRoughnessTexIdx, uv); }
vec4 EmissiveSample(vec2 uv) { return SampleMaterial(DRAW_MATERIAL.matEmissiveTexIdx, uv); }
#else
layout(set = 0, binding = SCENE_BINDING_BASE_COLOR_MAP) uniform sampler2D baseColorTexture;
layout(set = 0, binding = SCENE_BINDING_NORMAL_MAP) uniform sampler2D normalMap;
layout(set = 0, binding = SCENE_BINDING_METALLIC_ROUGHNESS_MAP) uniform sampler2D metallicRoughnessMap;
layout(set = 0, binding = SCENE_BINDING_EMISSIVE_MAP) uniform sampler2D emissiveMap;

vec4 BaseColorSample(vec2 uv) { return SAMPLE_2D(baseColorTexture, uv); }
vec4 NormalSample(vec2 uv) { return SAMPLE_2D(normalMap, uv); }
vec4 MetallicRoughnessSample(vec2 uv) { return SAMPLE_2D(metallicRoughnessMap, uv); }
vec4 EmissiveSample(vec2 uv) { return SAMPLE_2D(emissiveMap, uv); }
#endif

layout(set = 0, binding = SCENE_BINDING_SHADOW_MAP) uniform sampler2DArrayShadow shadowMap;
layout(set = 0, binding = SCENE_BINDING_PROBE_CUBEMAP) uniform samplerCube probeCubemap;

const int FLAG_RECEIVE_SHADOWS = 1 << 2;

// Light reaching the point from the shadowed directional light: 1 lit, 1 - strength fully shadowed. The
// cascade is the first whose split lies beyond the point's view depth; past the last split all is lit.
float DirectionalShadow(vec3 worldPos, vec3 n, vec3 l)
{
    // A perspective clip position's w is the view depth the splits are measured in; an orthographic view has w
    // 1 everywhere and falls back to the distance from the camera.
    float w = fragCurrClip.w;
    float viewDepth = abs(w - 1.0) > 1e-4 ? w : length(lighting.cameraPos - worldPos);
    if (lighting.shadowEnabled == 0 || viewDepth > lighting.shadowMaxDistance) {
        return 1.0;
    }
    int cascade = 3;
    for (int i = 0; i < 4; ++i) {
        if (viewDepth <= lighting.cascadeSplits[i]) {
            cascade = i;
            break;
        }
    }
    if (lighting.cascadeSplits[cascade] <= 0.0) {
        return 1.0;
    }
    // A small offset along the normal keeps lit surfaces from shadowing themselves.
    float slope = 1.0 - clamp(dot(n, l), 0.0, 1.0);
    vec4 clip = lighting.cascadeViewProj[cascade] * vec4(worldPos + n * (0.02 + 0.05 * slope), 1.0);
    vec3 p = clip.xyz / clip.w;
    if (p.z >= 1.0 || p.z <= 0.0) {
        return 1.0;
    }
    vec2 uv = p.xy * 0.5 + 0.5;
    vec2 texel = 1.0 / vec2(textureSize(shadowMap, 0).xy);
    float spread = max(lighting.shadowSoftness, 0.0);
    float lit = 0.0;
    if (spread == 0.0) {
        // Every tap falls on the same point: one lookup, added up as the nine would be.
        float tap = texture(shadowMap, vec4(uv, float(cascade), p.z - 0.0005));
        precise float sum = 0.0;
        for (int k = 0; k < 9; ++k) {
            sum += tap;
        }
        lit = sum;
    } else {
        for (int y = -1; y <= 1; ++y) {
            for (int x = -1; x <= 1; ++x) {
                lit += texture(shadowMap, vec4(uv + vec2(x, y) * texel * spread, float(cascade), p.z - 0.0005));
            }
        }
    }
    lit /= 9.0;
    return mix(1.0, lit, clamp(lighting.shadowStrength, 0.0, 1.0));
}

#ifndef MESH_NO_CUBE_ARRAY
layout(set = 0, binding = SCENE_BINDING_POINT_SHADOW_MAPS) uniform samplerCubeArrayShadow pointShadowMaps;
#endif
layout(set = 0, binding = SCENE_BINDING_SPOT_SHADOW_MAPS) uniform sampler2DArrayShadow spotShadowMaps;
layout(std430, set = 0, binding = SCENE_BINDING_SHADOW_DATA) readonly buffer ShadowDataSSBO
{
    mat4 pointFaceViewProj[24];
    vec4 pointLightParams[4];
    mat4 spotViewProj[4];
    int pointShadowCountSSBO;
    int spotShadowCountSSBO;
    ivec2 _ssbo_pad;
}
shadowData;

const float LOCAL_SHADOW_NEAR = 0.1;

// The point moved off its surface (along the normal and towards the light) so it does not shadow itself.
vec3 LocalShadowPoint(vec3 worldPos, vec3 n, vec3 l) { return worldPos + n * 0.03 + l * 0.05; }

// Light reaching the point from shadowed point light i (cube i of the point maps).
float PointShadow(int i, vec3 worldPos, vec3 n, vec3 l)
{
#ifdef MESH_NO_CUBE_ARRAY
    return 1.0;
#else
    vec4 params = shadowData.pointLightParams[i];
    vec3 toPoint = LocalShadowPoint(worldPos, n, l) - params.xyz;
    vec3 a = abs(toPoint);
    float major = max(a.x, max(a.y, a.z));
    float range = params.w;
    if (major <= LOCAL_SHADOW_NEAR || major >= range) {
        return 1.0;
    }
    // Each face's projection maps its major-axis distance to this depth.
    float depth = range / (range - LOCAL_SHADOW_NEAR) * (1.0 - LOCAL_SHADOW_NEAR / major);
    float lit = texture(pointShadowMaps, vec4(toPoint, float(i)), depth);
    return mix(1.0, lit, clamp(lighting.shadowStrength, 0.0, 1.0));
#endif
}

// Light reaching the point from shadowed spot light i (layer i of the spot maps).
float SpotShadow(int i, vec3 worldPos, vec3 n, vec3 l)
{
    vec4 clip = shadowData.spotViewProj[i] * vec4(LocalShadowPoint(worldPos, n, l), 1.0);
    if (clip.w <= 0.0) {
        return 1.0;
    }
    vec3 p = clip.xyz / clip.w;
    if (p.z >= 1.0 || p.z <= 0.0) {
        return 1.0;
    }
    vec2 uv = p.xy * 0.5 + 0.5;
    vec2 texel = 1.0 / vec2(textureSize(spotShadowMaps, 0).xy);
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            lit += texture(spotShadowMaps, vec4(uv + vec2(x, y) * texel, float(i), p.z));
        }
    }
    return mix(1.0, lit / 9.0, clamp(lighting.shadowStrength, 0.0, 1.0));
}

float Attenuation(float distance, float range, float constantAtten, float linearAtten, float quadraticAtten)
{
    if (distance > range) {
        return 0.0;
    }
    float falloff = 1.0 / max(constantAtten + linearAtten * distance + quadraticAtten * distance * distance, 1e-4);
    float edge = clamp(1.0 - distance / max(range, 1e-4), 0.0, 1.0);
    return falloff * edge;
}

float Diffuse(vec3 n, vec3 l)
{
    float ndotl = dot(n, l);
    if ((lighting.shadingFlags & SHADING_HALF_LAMBERT) != 0u) {
        float wrapped = ndotl * 0.5 + 0.5;
        return wrapped * wrapped;
    }
    return max(ndotl, 0.0);
}

vec3 Specular(vec3 n, vec3 l, vec3 v, float roughness, float metallic, vec3 albedo)
{
    vec3 h = normalize(l + v);
    float shininess = mix(128.0, 4.0, clamp(roughness, 0.0, 1.0));
    float amount = pow(max(dot(n, h), 0.0), shininess) * (1.0 - roughness) * step(0.0, dot(n, l));
    return amount * mix(vec3(0.04), albedo, metallic);
}

// The reflection probe's cube map seen along the reflected view ray, corrected for the probe's box: the ray
// is followed to the box's far side and that point is looked up from the probe's centre.
vec3 ProbeReflection(vec3 n, vec3 v)
{
    vec3 r = reflect(-v, n);
    vec3 safe = mix(r, vec3(1e-5), lessThan(abs(r), vec3(1e-5)));
    vec3 toMax = (lighting.reflectionProbeBoxMax.xyz - fragWorldPos) / safe;
    vec3 toMin = (lighting.reflectionProbeBoxMin.xyz - fragWorldPos) / safe;
    vec3 far = max(toMax, toMin);
    float distance = max(min(min(far.x, far.y), far.z), 0.0);
    vec3 hit = fragWorldPos + r * distance;
    return texture(probeCubemap, hit - lighting.reflectionProbePosition.xyz).rgb;
}

void main()
{
    bool indirectMode = MESH_INDIRECT && pc.parallaxScale == -1.0;
    int flagWord = fragFlags & MESH_FLAGS;
    vec4 albedo = fragBaseColor * fragColor;
    if ((flagWord & FLAG_HAS_BASE_COLOR) != 0) {
        albedo *= BaseColorSample(fragUV);
    }
    float metallic = indirectMode ? DRAW_OBJECT.metallic : pc.metallic;
    float roughness = indirectMode ? DRAW_OBJECT.roughness : pc.roughness;
    if ((flagWord & FLAG_HAS_METALLIC_ROUGHNESS) != 0) {
        vec4 mr = MetallicRoughnessSample(fragUV);
        roughness *= mr.g;
        metallic *= mr.b;
    }
    float cutoff = indirectMode ? DRAW_OBJECT.alphaCutoff : pc.alphaCutoff;
    if (AlphaModeOf(flagWord) == 1 && albedo.a < cutoff) {
        discard;
    }

    vec3 n = normalize(fragNormal);
    if ((flagWord & FLAG_FLAT_SHADING) != 0) {
        n = normalize(cross(dFdx(fragWorldPos), dFdy(fragWorldPos)));
    } else if ((flagWord & FLAG_HAS_NORMAL) != 0) {
        vec3 t = normalize(fragTangent.xyz - n * dot(n, fragTangent.xyz));
        vec3 b = cross(n, t) * (fragTangent.w < 0.0 ? -1.0 : 1.0);
        vec3 tangentNormal = NormalSample(fragUV).xyz * 2.0 - 1.0;
        n = normalize(mat3(t, b, n) * tangentNormal);
    }
    if (!gl_FrontFacing && (flagWord & FLAG_DOUBLE_SIDED) != 0) {
        n = -n;
    }
    vec3 v = normalize(lighting.cameraPos - fragWorldPos);

    // The irradiance probes' ambient (0 without probes); the albedo multiplies it below.
    vec3 light = lighting.ambientColor * lighting.ambientIntensity + lighting.shProbeIrradiance.rgb / 3.14159265;
    vec3 specular = vec3(0.0);
    // Only a probe with a cube map is sampled; rough surfaces see less of it.
    if (lighting.reflectionProbeBoxMax.w > 0.5) {
        float weight = clamp(lighting.reflectionProbePosition.w, 0.0, 1.0) * (1.0 - clamp(roughness, 0.0, 1.0));
        specular += ProbeReflection(n, v) * weight * mix(vec3(0.04), albedo.rgb, metallic);
    }
    // Each light loop tests its count after the body, behind one test that skips it without lights: the
    // rasteriser runs a body once more for a test at the top, on lanes that are all done.
    uint directionalCount = min(lighting.directionalLightCount, 4u);
    if (directionalCount > 0u) {
        uint i = 0u;
        do {
            DirectionalLight sun = lighting.directionalLights[i];
            vec3 l = normalize(-sun.direction);
            vec3 radiance = sun.color * sun.intensity;
            if (int(i) + 1 == lighting.shadowEnabled && (flagWord & FLAG_RECEIVE_SHADOWS) != 0) {
                radiance *= DirectionalShadow(fragWorldPos, normalize(fragNormal), l);
            }
            light += radiance * Diffuse(n, l);
            specular += radiance * Specular(n, l, v, roughness, metallic, albedo.rgb);
        } while (++i < directionalCount);
    }
    uint pointCount = min(lighting.pointLightCount, 64u);
    if (pointCount > 0u) {
        uint i = 0u;
        do {
            PointLight point = lighting.pointLights[i];
            vec3 toLight = point.position - fragWorldPos;
            float distance = length(toLight);
            vec3 l = toLight / max(distance, 1e-4);
            float attenuation = Attenuation(distance, point.range, point.constantAtten, point.linearAtten,
                                            point.quadraticAtten);
            vec3 radiance = point.color * point.intensity * attenuation;
            if (int(i) < lighting.pointShadowCount && (flagWord & FLAG_RECEIVE_SHADOWS) != 0) {
                radiance *= PointShadow(int(i), fragWorldPos, normalize(fragNormal), l);
            }
            light += radiance * Diffuse(n, l);
            specular += radiance * Specular(n, l, v, roughness, metallic, albedo.rgb);
        } while (++i < pointCount);
    }
    uint spotCount = min(lighting.spotLightCount, 32u);
    if (spotCount > 0u) {
        uint i = 0u;
        do {
            SpotLight spot = lighting.spotLights[i];
            vec3 toLight = spot.position - fragWorldPos;
            float distance = length(toLight);
            vec3 l = toLight / max(distance, 1e-4);
            float theta = dot(l, normalize(-spot.direction));
            float cone =
                clamp((theta - spot.outerCutoff) / max(spot.innerCutoff - spot.outerCutoff, 1e-4), 0.0, 1.0);
            float attenuation = Attenuation(distance, spot.range, spot.constantAtten, spot.linearAtten,
                                            spot.quadraticAtten) * cone;
            vec3 radiance = spot.color * spot.intensity * attenuation;
            if (int(i) < lighting.spotShadowCount && (flagWord & FLAG_RECEIVE_SHADOWS) != 0) {
                radiance *= SpotShadow(int(i), fragWorldPos, normalize(fragNormal), l);
            }
            light += radiance * Diffuse(n, l);
            specular += radiance * Specular(n, l, v, roughness, metallic, albedo.rgb);
        } while (++i < spotCount);
    }

    vec3 color = albedo.rgb * (1.0 - metallic * 0.5) * light + specular;
    vec3 emissive = indirectMode ? DRAW_OBJECT.emissiveColor * DRAW_OBJECT.emissiveStrength
                                 : pc.emissiveColor * pc.emissiveStrength;
    if ((flagWord & FLAG_HAS_EMISSIVE) != 0) {
        emissive *= EmissiveSample(fragUV).rgb;
    }
    color += emissive;

    // Height fog by distance from the camera.
    float density = lighting.fogParams.x;
    if (density > 0.0) {
        float distance = length(lighting.cameraPos - fragWorldPos);
        float range = max(lighting.fogParams.z - lighting.fogParams.y, 1e-4);
        float amount = clamp((distance - lighting.fogParams.y) / range, 0.0, 1.0) * clamp(density, 0.0, 1.0);
        color = mix(color, lighting.fogColorSnow.rgb, amount);
    }

    float alpha = AlphaModeOf(flagWord) == 2 ? albedo.a : 1.0;
    outColor = vec4(color, alpha);
    vec2 current = fragCurrClip.xy / fragCurrClip.w;
    vec2 previous = fragPrevClip.xy / max(abs(fragPrevClip.w), 1e-6) * sign(fragPrevClip.w);
    outVelocity = (current - previous) * 0.5;
}

#endif
