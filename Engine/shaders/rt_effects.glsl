// What the traced effect ray-generation shaders share besides rt_common.glsl: the surface a pixel shows,
// tilted directions, refraction and the translucency weight. Engine/src/Renderer/RayTracing/RTEffectMath
// mirrors this maths (and the miss and hit colours) on the host.
#ifndef RT_EFFECTS_GLSL
#define RT_EFFECTS_GLSL

#include "rt_common.glsl"

layout(set = 0, binding = 0) uniform accelerationStructureEXT topLevelAS;

// The drawn surface under a pixel; false where nothing was drawn (depth 1).
bool SurfaceAt(ivec2 pixel, out vec3 world, out vec3 n)
{
    vec2 uv = (vec2(pixel) + 0.5) / vec2(gl_LaunchSizeEXT.xy);
    float depth = textureLod(depthTex, uv, 0.0).r;
    if (depth >= 1.0) {
        world = vec3(0.0);
        n = vec3(0.0, 1.0, 0.0);
        return false;
    }
    world = WorldFromDepth(uv, depth);
    n = NormalFromDepths(uv, world);
    return true;
}

// Offsets in [0, scale) along the direction's basis: not centred, so the mean direction leans a little.
vec3 TiltedDirection(vec3 direction, vec2 u, float scale)
{
    vec3 t;
    vec3 b;
    OrthonormalBasis(direction, t, b);
    return normalize(direction + t * (u.x * scale) + b * (u.y * scale));
}

// The reflection where the light cannot leave the surface (total internal reflection).
vec3 RefractOrReflect(vec3 view, vec3 n, float eta)
{
    float cosI = -dot(view, n);
    float sin2 = eta * eta * (1.0 - cosI * cosI);
    if (sin2 > 1.0) {
        return reflect(view, n);
    }
    return eta * view + (eta * cosI - sqrt(1.0 - sin2)) * n;
}

const float kTranslucencyIor = 1.5;
const float kTransmission = 0.5;
const float kMinTranslucencyWeight = 0.01;

// (1 - Schlick's Fresnel) x transmission, seen at cosTheta to the normal.
float TranslucencyWeight(float cosTheta)
{
    float r = (1.0 - kTranslucencyIor) / (1.0 + kTranslucencyIor);
    float r0 = r * r;
    float fresnel = r0 + (1.0 - r0) * pow(1.0 - clamp(cosTheta, 0.0, 1.0), 5.0);
    return (1.0 - fresnel) * kTransmission;
}

#endif
