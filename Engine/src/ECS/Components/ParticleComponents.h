#pragma once

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// One pooled particle, 15 floats; the particle renderers read the same record.
struct Particle {
    Vector3 position;
    Vector3 velocity;
    float life = 0.0f;    ///< seconds left
    float maxLife = 1.0f; ///< life at birth
    float size = 0.5f;
    float alpha = 1.0f;
    float rotation = 0.0f;
    float rotationSpeed = 0.0f;
    Vector3 color{1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(Particle) == 15 * sizeof(float));

/// A CPU particle emitter; the particle system simulates it and keeps the pool in it.
struct ParticleEmitterComponent {
    bool isPlaying = false;
    bool playOnAwake = true;
    bool loop = true;
    float emissionRate = 10.0f; ///< particles per second
    int32_t burstCount = 0;
    float burstInterval = 0.0f; ///< seconds
    float lifetime = 2.0f;
    float lifetimeVariance = 0.5f;
    float startSpeed = 5.0f;
    float speedVariance = 1.0f;
    float startSize = 0.5f;
    float endSize = 0.1f;
    Vector3 startColor{1.0f, 1.0f, 1.0f};
    Vector3 endColor{1.0f, 1.0f, 1.0f};
    float startAlpha = 1.0f;
    float endAlpha = 0.0f;
    float sizeMid = -1.0f; ///< negative: the mean of startSize and endSize
    float speedMultiplierMid = 1.0f;
    float speedMultiplierEnd = 0.5f;
    float startRotation = 0.0f;
    float rotationVariance = 0.0f;
    float rotationSpeed = 0.0f;
    float rotationSpeedVariance = 0.0f;
    uint8_t shape = 3; ///< 0 point, 1 sphere, 2 hemisphere, 3 cone, 4 box
    float shapeRadius = 0.1f;
    float coneAngle = 30.0f; ///< degrees
    Vector3 gravity{0.0f, -9.8f, 0.0f};
    float drag = 0.0f;
    uint32_t maxParticles = 1024; ///< pool size; the particle system uses at most 16384
    uint8_t simulationSpace = 0;
    uint8_t renderMode = 0; ///< 1: velocity-stretched billboards
    float velocityStretchScale = 0.0f;
    std::string texturePath;
    int32_t textureSheetX = 1; ///< sprite-sheet columns
    int32_t textureSheetY = 1; ///< sprite-sheet rows
    // Simulation state of the particle system.
    std::vector<Particle> particles;
    uint32_t aliveCount = 0; ///< the live particles are particles[0, aliveCount)
    uint32_t capacity = 1024;
    float emitAccumulator = 0.0f;
    float burstTimer = 0.0f;
    float elapsed = 0.0f;
    bool initialized = false;
};

} // namespace Orvek::ECS
