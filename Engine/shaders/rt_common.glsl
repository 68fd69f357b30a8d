// What every ray-generation shader of the shared ray-tracing set reads: the per-frame block, the scene depth,
// random numbers, a basis around a vector and cosine-weighted directions, and the surface a pixel shows.
#ifndef RT_COMMON_GLSL
#define RT_COMMON_GLSL

// Offsets as the C++ LightData asserts them (std140).
layout(set = 0, binding = 13) uniform LightData
{
    vec4 lightDir;   // xyz: the direction the sun's light travels; w: intensity
    vec4 lightColor; // rgb: colour; w: shadow ray length
    mat4 invViewProj;
    vec2 screenSize;
    uint frameCount;
    float shadowRadius;
    float fireflyClamp;
    int enableNEE;
    int enableMIS;
    int rrMinBounce;
    float rrMinProb;
    uint directionalLightCount;
    uint pointLightCount;
    uint spotLightCount;
    uint maxBounces;
    uint accumulatedSamples;
    float sdfFallback;
    float sdfMaxDistance;
    vec4 cameraPos;
    float reflectionMaxDistance;
    float translucencyMaxDistance;
    float causticsMaxDistance;
    float aoRadius;
    float aoPower;
    float giMaxDistance;
    float giIntensity;
    float lightDataPad;
}
uLight;

layout(set = 0, binding = 2) uniform sampler2D depthTex; // 1.0 where nothing was drawn

const float kRayMinDistance = 0.001;

uint Pcg(uint v)
{
    uint state = v * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

uint SeedFor(uvec2 pixel, uint frame) { return Pcg(pixel.x + pixel.y * 8192u + frame * 65536u); }

float RandomFloat(inout uint seed)
{
    seed = Pcg(seed);
    return float(seed) / 4294967296.0;
}

vec2 RandomPair(inout uint seed)
{
    float x = RandomFloat(seed);
    return vec2(x, RandomFloat(seed));
}

void OrthonormalBasis(vec3 n, out vec3 t, out vec3 b)
{
    vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    t = normalize(cross(up, n));
    b = cross(n, t);
}

vec3 CosineDirection(vec2 u, vec3 n)
{
    vec3 t;
    vec3 b;
    OrthonormalBasis(n, t, b);
    float r = sqrt(u.x);
    float phi = 6.28318530718 * u.y;
    return normalize(t * (r * cos(phi)) + b * (r * sin(phi)) + n * sqrt(max(0.0, 1.0 - u.x)));
}

vec3 WorldFromDepth(vec2 uv, float depth)
{
    vec4 world = uLight.invViewProj * vec4(uv * 2.0 - 1.0, depth, 1.0);
    return world.xyz / world.w;
}

vec3 WorldAtTexel(ivec2 texel)
{
    ivec2 size = textureSize(depthTex, 0);
    texel = clamp(texel, ivec2(0), size - 1);
    float depth = texelFetch(depthTex, texel, 0).r;
    return WorldFromDepth((vec2(texel) + 0.5) / vec2(size), depth);
}

// No normal image exists: the normal is rebuilt from the neighbouring depths, taking on each axis the
// neighbour nearer to the surface (so a silhouette does not bend it) and facing the camera.
vec3 NormalFromDepths(vec2 uv, vec3 world)
{
    ivec2 texel = ivec2(uv * vec2(textureSize(depthTex, 0)));
    vec3 right = WorldAtTexel(texel + ivec2(1, 0)) - world;
    vec3 left = world - WorldAtTexel(texel - ivec2(1, 0));
    vec3 down = WorldAtTexel(texel + ivec2(0, 1)) - world;
    vec3 up = world - WorldAtTexel(texel - ivec2(0, 1));
    vec3 dx = dot(right, right) < dot(left, left) ? right : left;
    vec3 dy = dot(down, down) < dot(up, up) ? down : up;
    vec3 n = cross(dy, dx);
    if (dot(n, n) < 1e-20) {
        return vec3(0.0, 1.0, 0.0);
    }
    n = normalize(n);
    return dot(n, uLight.cameraPos.xyz - world) < 0.0 ? -n : n;
}

#endif
