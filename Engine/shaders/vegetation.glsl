// What the grass shaders share: the placement hash, the scatter of an instance over its volume, the player
// push, world curvature, and the soft directional lighting with fog.
#ifndef VEGETATION_GLSL
#define VEGETATION_GLSL

// A 32-bit integer hash in [0, 1): the same instance lands on the same spot every frame.
float VegetationHash(uint n)
{
    n = (n << 13u) ^ n;
    n = n * (n * n * 15731u + 789221u) + 1376312589u;
    return float(n & 0x7fffffffu) / 2147483648.0;
}

// The instance's root inside the volume (centre and half sizes from the model matrix), its height draw r and
// its turn about Y.
void VegetationPlace(mat4 model, uint i, out vec3 origin, out float r, out float rot)
{
    float px = 2.0 * VegetationHash(3u * i) - 1.0;
    float pz = 2.0 * VegetationHash(3u * i + 1u) - 1.0;
    r = VegetationHash(3u * i + 2u);
    rot = VegetationHash(7u * i + 5u) * 6.28318;
    vec3 centre = model[3].xyz;
    float halfX = length(model[0].xyz);
    float halfZ = length(model[2].xyz);
    origin = centre + vec3(px * halfX, 0.0, pz * halfZ);
}

vec3 VegetationTurn(vec3 p, float rot)
{
    float c = cos(rot);
    float s = sin(rot);
    return vec3(p.x * c - p.z * s, p.y, p.x * s + p.z * c);
}

// Plants near the player bend away from it, the more the higher up they are (w).
vec3 VegetationPlayerPush(vec3 worldPos, float w)
{
    float radius = lighting.playerPosition.w;
    if (radius > 0.0) {
        vec2 d = worldPos.xz - lighting.playerPosition.xz;
        float dist = length(d);
        if (dist < radius && dist > 0.001) {
            float bend = (1.0 - dist / radius) * w;
            worldPos.xz += normalize(d) * bend * 0.5;
            worldPos.y -= bend * 0.2;
        }
    }
    return worldPos;
}

vec3 VegetationCurve(vec3 worldPos)
{
    if (lighting.worldCurvature.x > 0.0) {
        vec2 e = worldPos.xz - lighting.cameraPos.xz;
        worldPos.y -= lighting.worldCurvature.x * dot(e, e);
    }
    return worldPos;
}

// Ambient plus a wrapped diffuse term per directional light (a built-in sun when there is none), then fog.
// The colour stays linear: the sRGB target encodes it.
vec3 VegetationShade(vec3 albedo, vec3 normal, vec3 worldPos)
{
    vec3 n = normalize(normal);
    vec3 result = lighting.ambientColor * lighting.ambientIntensity * albedo;
    uint count = min(lighting.directionalLightCount, 4u);
    for (uint i = 0u; i < count; ++i) {
        vec3 L = -normalize(lighting.directionalLights[i].direction);
        float diff = max(dot(n, L), 0.0) * 0.5 + 0.5;
        result += lighting.directionalLights[i].color * diff * lighting.directionalLights[i].intensity * albedo;
    }
    if (lighting.directionalLightCount == 0u) {
        vec3 L = vec3(0.5050763, 0.8081220, 0.3030457);
        float diff = max(dot(n, L), 0.0) * 0.5 + 0.5;
        result += vec3(1.0, 0.95, 0.9) * diff * 1.2 * albedo;
    }
    vec4 fog = lighting.fogParams;
    if (fog.x > 0.0) {
        float dist = length(lighting.cameraPos - worldPos);
        float f = clamp((dist - fog.y) / max(fog.z - fog.y, 0.001), 0.0, 1.0) * fog.x *
                  exp(-max(worldPos.y, 0.0) * fog.w);
        result = mix(result, lighting.fogColorSnow.rgb, f);
    }
    return result;
}

#endif
