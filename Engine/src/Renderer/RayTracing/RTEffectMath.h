#pragma once

#include "Math/Vector2.h"
#include "Math/Vector3.h"

namespace Orvek::Renderer {

// The per-pixel maths of the traced effect shaders, kept in step with Engine/shaders/rt_effects.glsl and the effects'
// miss and hit shaders so that it can be checked on the host and give the pixel tests their expected values.

/// T and B around n: up is +y unless n is nearly vertical, then +x.
void OrthonormalBasis(const Math::Vector3& n, Math::Vector3& t, Math::Vector3& b);
/// direction moved by u x scale along its basis and normalised again (offsets in [0, scale), not centred).
Math::Vector3 TiltedDirection(const Math::Vector3& direction, const Math::Vector2& u, float scale);
/// view mirrored about n.
Math::Vector3 Reflect(const Math::Vector3& view, const Math::Vector3& n);
/// view bent through a surface of normal n with eta = n1 / n2; the reflection where the light cannot leave
/// (total internal reflection).
Math::Vector3 RefractOrReflect(const Math::Vector3& view, const Math::Vector3& n, float eta);
/// The part of the light a surface of index 1.5 with transmission 0.5 lets through, seen at cosTheta to its
/// normal: (1 - Schlick's Fresnel) x 0.5.
float TranslucencyWeight(float cosTheta);
/// Below this weight the translucency pass writes nothing.
inline constexpr float kMinTranslucencyWeight = 0.01f;
/// The colour a reflected or refracted ray sees when it escapes towards direction.
Math::Vector3 ReflectionSkyColour(const Math::Vector3& direction);
/// The colour of a reflected ray that hits geometry, travelling along direction.
Math::Vector3 ReflectionHitColour(const Math::Vector3& direction);

} // namespace Orvek::Renderer
