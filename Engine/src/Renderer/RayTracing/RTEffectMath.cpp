/*
 * Stateless functions that work out ray directions and simple shading values on the CPU.
 * Directions are expected to be unit vectors, since the dot products are used directly as cosines.
 */
#include "Renderer/RayTracing/RTEffectMath.h"

#include <algorithm>
#include <cmath>

namespace Orvek::Renderer {

namespace {

Math::Vector3 MixSkyColour(const Math::Vector3& a, const Math::Vector3& b, float t) { return a + (b - a) * t; }

} // namespace

void OrthonormalBasis(const Math::Vector3& n, Math::Vector3& t, Math::Vector3& b)
{
    // Crossing two nearly parallel vectors gives almost zero length, which cannot be normalised,
    // hence the switch of axis near the poles.
    const Math::Vector3 up =
        std::fabs(n.y) < 0.999f ? Math::Vector3{0.0f, 1.0f, 0.0f} : Math::Vector3{1.0f, 0.0f, 0.0f};
    t = up.Cross(n).Normalized();
    b = n.Cross(t);
}

Math::Vector3 TiltedDirection(const Math::Vector3& direction, const Math::Vector2& u, float scale)
{
    Math::Vector3 t;
    Math::Vector3 b;
    OrthonormalBasis(direction, t, b);
    return (direction + t * (u.x * scale) + b * (u.y * scale)).Normalized();
}

Math::Vector3 Reflect(const Math::Vector3& view, const Math::Vector3& n) { return view - n * (2.0f * n.Dot(view)); }

Math::Vector3 RefractOrReflect(const Math::Vector3& view, const Math::Vector3& n, float eta)
{
    const float cosI = -view.Dot(n);
    // Snell's law squared: eta 1.5 at cosI 0.5 gives 2.25 x 0.75 = 1.69, above 1, so the ray
    // reflects and the square root below never sees a negative number.
    const float sin2 = eta * eta * (1.0f - cosI * cosI);
    if (sin2 > 1.0f) {
        return Reflect(view, n);
    }
    return view * eta + n * (eta * cosI - std::sqrt(1.0f - sin2));
}

float TranslucencyWeight(float cosTheta)
{
    constexpr float kIor = 1.5f;
    constexpr float kTransmission = 0.5f;
    constexpr float r = (1.0f - kIor) / (1.0f + kIor);
    constexpr float r0 = r * r;
    const float c = std::clamp(cosTheta, 0.0f, 1.0f);
    // r0 is 0.04, so the weight is 0.48 when seen head-on and falls to 0 at grazing angles.
    const float fresnel = r0 + (1.0f - r0) * std::pow(1.0f - c, 5.0f);
    return (1.0f - fresnel) * kTransmission;
}

Math::Vector3 ReflectionSkyColour(const Math::Vector3& direction)
{
    return MixSkyColour({0.5f, 0.6f, 0.7f}, {0.2f, 0.4f, 0.8f}, 0.5f * (direction.y + 1.0f));
}

Math::Vector3 ReflectionHitColour(const Math::Vector3& direction)
{
    // A ray going straight down gets grey 0.5; level or rising rays get 0.15.
    const float facing = std::max(-direction.y, 0.0f);
    return Math::Vector3{0.5f, 0.5f, 0.5f} * (0.3f + 0.7f * facing);
}

} // namespace Orvek::Renderer
