/*
 * Holds a constant table of emitter settings and copies one row of it into the caller's emitter. A
 * call first resets the playback state whatever the name, then compares the name with the rows in
 * order and copies the match field by field. Nothing is kept between calls. A new setting needs a
 * field in the struct, a value at the same position in the rows and an assignment in the copy.
 */
#include "ECS/ParticlePresets.h"

#include <cstdint>
#include <optional>

#include "ECS/Components/ParticleComponents.h"

namespace Orvek::ECS {

namespace {

/// One preset's column; renderMode and velocityStretchScale are left alone where a preset gives none.
struct ParticlePreset {
    // Rows fill these fields by position, so their order must match the table's columns; swapping
    // two floats here would still compile and mix up their values.
    std::string_view name;
    float emissionRate;
    // Explosion and Water Splash pair a rate of 0 with a count here, 80 and 40.
    int32_t burstCount;
    float burstInterval;
    float lifetime;
    float lifetimeVariance;
    float startSpeed;
    float speedVariance;
    float startSize;
    // The Sparks, Snow and Rain rows hold -1, which cannot be a size; it is copied unchanged, so
    // code that reads the emitter's sizeMid has to expect it.
    float sizeMid;
    float endSize;
    Vector3 startColor;
    Vector3 endColor;
    float startAlpha;
    float endAlpha;
    // Not capped at 1: Magic has 1.2 here, and Drip has 1.5 here and 2 at the end.
    float speedMultiplierMid;
    float speedMultiplierEnd;
    float rotationSpeed;
    float rotationSpeedVariance;
    uint8_t shape;
    float shapeRadius;
    float coneAngle;
    // Carries its own sign and may point sideways: Fire has +1.5 on y, while Rain has -15 on y and
    // 0.5 on x.
    Vector3 gravity;
    float drag;
    uint32_t maxParticles;
    bool loop;
    // An empty value differs from a given 0: Lava sets the mode to 0, while Fire leaves the
    // emitter's own.
    std::optional<uint8_t> renderMode;
    std::optional<float> velocityStretchScale;
};

// clang-format off
const ParticlePreset kPresets[] = {
    // name           rate  burst bInt life lVar speed sVar size  mid    end   startColor          endColor            a0   a1   mMid mEnd  rot  rotV shape rad  cone gravity            drag max   loop   render  stretch
    {"Fire",          60,   0,   0,   1.2f, 0.3f, 2.5f, 0.5f, 0.4f,  0.6f,  0.05f, {1, 0.6f, 0.1f},    {0.8f, 0.1f, 0},    0.9f, 0,    0.8f, 0.3f,  0.5f, 1,    3, 0.2f,  15, {0, 1.5f, 0},      0.5f, 512,  true,  {},     {}},
    {"Smoke",         20,   0,   0,   3,    0.5f, 1,    0.3f, 0.3f,  0.8f,  1.5f,  {0.4f, 0.4f, 0.4f}, {0.2f, 0.2f, 0.2f}, 0.6f, 0,    0.7f, 0.2f,  0.3f, 0.5f, 3, 0.3f,  20, {0, 0.5f, 0},      0.8f, 256,  true,  {},     {}},
    {"Sparks",        5,    10,  0.5f, 0.8f, 0.3f, 8,   3,    0.1f,  -1,    0.02f, {1, 0.9f, 0.3f},    {1, 0.3f, 0},       1,    0,    0.6f, 0.1f,  0,    0,    0, 0.05f, 30, {0, -9.8f, 0},     0.2f, 256,  true,  {},     {}},
    {"Snow",          40,   0,   0,   4,    1,    0.5f, 0.2f, 0.15f, -1,    0.1f,  {1, 1, 1},          {0.9f, 0.95f, 1},   0.8f, 0,    1,    0.8f,  0.5f, 1,    4, 5,     30, {0.3f, -1.5f, 0.1f}, 0.3f, 512, true,  {},     {}},
    {"Rain",          80,   0,   0,   1.5f, 0.3f, 12,   2,    0.05f, -1,    0.03f, {0.5f, 0.6f, 0.8f}, {0.4f, 0.5f, 0.7f}, 0.6f, 0.1f, 1,    1,     0,    0,    4, 5,     30, {0.5f, -15, 0},    0,    1024, true,  {},     {}},
    {"Magic",         30,   5,   1,   2,    0.5f, 1.5f, 0.5f, 0.2f,  0.35f, 0,     {0.3f, 0.5f, 1},    {0.8f, 0.2f, 1},    1,    0,    1.2f, 0.4f,  2,    1.5f, 1, 0.5f,  30, {0, 0.5f, 0},      0.3f, 512,  true,  {},     {}},
    {"Explosion",     0,    80,  0,   1,    0.3f, 10,   4,    0.5f,  0.8f,  0.1f,  {1, 0.8f, 0.2f},    {0.3f, 0.1f, 0},    1,    0,    0.4f, 0.05f, 3,    3,    0, 0.1f,  30, {0, -3, 0},        1.5f, 256,  false, {},     {}},
    {"Water Splash",  0,    40,  0,   0.8f, 0.2f, 8,    3,    0.15f, 0.2f,  0.05f, {0.4f, 0.7f, 1},    {0.2f, 0.5f, 0.9f}, 0.9f, 0.1f, 0.6f, 0.1f,  0,    0,    2, 0.3f,  45, {0, -12, 0},       0.3f, 256,  false, 1,      1.5f},
    {"Blood/Sap",     15,   0,   0,   1.5f, 0.4f, 3,    1,    0.12f, 0.18f, 0.06f, {0.6f, 0.05f, 0.05f}, {0.3f, 0, 0},     1,    0.3f, 0.7f, 0.2f,  0,    0,    3, 0.05f, 20, {0, -6, 0},        2,    256,  true,  1,      2.0f},
    {"Lava",          8,    0,   0,   3,    0.8f, 2,    0.8f, 0.6f,  0.8f,  0.3f,  {1, 0.5f, 0},       {0.4f, 0.05f, 0},   1,    0.6f, 0.5f, 0.1f,  0.2f, 0.3f, 2, 0.5f,  30, {0, -2, 0},        1,    256,  true,  0,      0.0f},
    {"Fountain",      40,   0,   0,   2,    0.3f, 10,   2,    0.1f,  0.15f, 0.05f, {0.6f, 0.85f, 1},   {0.3f, 0.6f, 0.9f}, 0.8f, 0,    0.5f, 0.1f,  0,    0,    3, 0.1f,  10, {0, -9.8f, 0},     0.2f, 512,  true,  1,      1.2f},
    {"Drip",          2,    0,   0,   2.5f, 0.5f, 0.5f, 0.2f, 0.1f,  0.15f, 0.08f, {0.3f, 0.6f, 0.9f}, {0.2f, 0.4f, 0.7f}, 0.9f, 0.2f, 1.5f, 2,     0,    0,    0, 0.02f, 5,  {0, -9.8f, 0},     0.5f, 64,   true,  1,      2.5f},
};
// clang-format on

} // namespace

void ApplyParticlePreset(ParticleEmitterComponent& emitter, std::string_view name)
{
    // The restart comes first and for every name: the emitter plays again from its next update.
    emitter.isPlaying = true;
    // Lasts only when no row matches; a matching row replaces it with its own loop value below.
    emitter.loop = true;
    // The count and timers are zeroed along with the particle list, so aliveCount agrees with the
    // empty list and no leftover emission or burst time carries into the restart.
    emitter.aliveCount = 0;
    emitter.emitAccumulator = 0.0f;
    emitter.burstTimer = 0.0f;
    emitter.elapsed = 0.0f;
    emitter.particles.clear();
    emitter.initialized = false;

    for (const ParticlePreset& p : kPresets) {
        // The whole name must be equal, so "fire" or "Water" matches no row: the loop runs out and
        // the emitter keeps its former settings, except that loop is now true.
        if (p.name != name) {
            continue;
        }
        emitter.emissionRate = p.emissionRate;
        emitter.burstCount = p.burstCount;
        emitter.burstInterval = p.burstInterval;
        emitter.lifetime = p.lifetime;
        emitter.lifetimeVariance = p.lifetimeVariance;
        emitter.startSpeed = p.startSpeed;
        emitter.speedVariance = p.speedVariance;
        emitter.startSize = p.startSize;
        emitter.sizeMid = p.sizeMid;
        emitter.endSize = p.endSize;
        emitter.startColor = p.startColor;
        emitter.endColor = p.endColor;
        emitter.startAlpha = p.startAlpha;
        emitter.endAlpha = p.endAlpha;
        emitter.speedMultiplierMid = p.speedMultiplierMid;
        emitter.speedMultiplierEnd = p.speedMultiplierEnd;
        emitter.rotationSpeed = p.rotationSpeed;
        emitter.rotationSpeedVariance = p.rotationSpeedVariance;
        emitter.shape = p.shape;
        emitter.shapeRadius = p.shapeRadius;
        emitter.coneAngle = p.coneAngle;
        emitter.gravity = p.gravity;
        emitter.drag = p.drag;
        emitter.maxParticles = p.maxParticles;
        emitter.loop = p.loop;
        // Presets applied one after another can therefore mix: Water Splash and then Smoke leaves
        // renderMode at 1, because Smoke gives none.
        if (p.renderMode) {
            emitter.renderMode = *p.renderMode;
        }
        // Likewise Drip and then Fire keeps a stretch of 2.5.
        if (p.velocityStretchScale) {
            emitter.velocityStretchScale = *p.velocityStretchScale;
        }
        return;
    }
}

} // namespace Orvek::ECS
