#pragma once

#include <cstdint>

namespace Orvek::Effects {

/// The 128-byte push block of the scene shaders as the particle, weather and fluid quads fill it: an identity
/// model, the colour every quad is drawn in and the soft-disc switch; the rest stays at 0 (opacity 1).
struct ParticlePush {
    float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float baseColor[3] = {1.0f, 1.0f, 1.0f};
    float metallic = 1.0f; ///< above 0.5: soft disc
    float emissiveColor[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.0f;
    float emissiveStrength = 0.0f;
    float opacity = 1.0f;
    float alphaCutoff = 0.0f;
    int32_t flags = 0;
    float trailing[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    /// CPU particles: white soft discs.
    static constexpr ParticlePush Particles() { return {}; }
    /// Rain: pale blue full quads (the streak is the stretched quad); snow: white soft discs.
    static constexpr ParticlePush Weather(bool rain)
    {
        ParticlePush push;
        if (rain) {
            push.baseColor[0] = 0.47f;
            push.baseColor[1] = 0.63f;
            push.baseColor[2] = 0.86f;
            push.metallic = 0.0f;
        }
        return push;
    }
    /// Fluid cells carry their own colour; the block only turns the disc off.
    static constexpr ParticlePush Fluid()
    {
        ParticlePush push;
        push.metallic = 0.0f;
        return push;
    }
};
static_assert(sizeof(ParticlePush) == 128, "the scene shaders' push block");

} // namespace Orvek::Effects
