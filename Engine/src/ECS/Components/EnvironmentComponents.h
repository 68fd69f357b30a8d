#pragma once

// World-simulation zones and emitters: weather, temperature, curl-noise fields, elements and flowers.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// A weather zone's kind, 0 to 3 (not the weather system's WeatherType): scene files and scripts carry it, and
/// no system of the player tells the kinds apart, so they are named by number.
enum class WeatherZoneType : int32_t { Kind0 = 0, Kind1, Kind2, Kind3 };

struct WeatherZoneComponent {
    Vector3 halfExtents{20.0f, 20.0f, 20.0f};
    WeatherZoneType weatherType = WeatherZoneType::Kind0;
    float rainIntensity = 0.7f;
    float snowIntensity = 0.7f;
    float fogDensity = 0.0f;
    Vector3 fogColor{0.5f, 0.5f, 0.6f};
    float fogStart = 20.0f;
    float fogEnd = 100.0f;
    Vector3 windDirection{0.2f, 0.0f, 0.1f};
    float windStrength = 1.0f;
    bool lightningEnabled = true;
    float lightningMinInterval = 2.0f;  ///< seconds
    float lightningMaxInterval = 10.0f; ///< seconds
    int32_t priority = 0;
};

struct TemperatureZoneComponent {
    Vector3 halfExtents{20.0f, 20.0f, 20.0f};
    float temperature = 15.0f;
    int32_t priority = 0;
};

enum class CurlNoiseFalloff : uint8_t { None = 0, Linear = 1, Smooth = 2 };

/// A box whose curl-noise flow pushes the particles inside it.
struct CurlNoiseFieldComponent {
    int32_t octaves = 4;
    float frequency = 1.0f;
    float amplitude = 1.0f;
    float lacunarity = 2.0f;  ///< frequency factor between octaves
    float persistence = 0.5f; ///< weight factor between octaves
    int32_t seed = 0;
    float timeScale = 0.5f;
    Vector3 halfExtents{5.0f, 5.0f, 5.0f};
    uint8_t falloff = static_cast<uint8_t>(CurlNoiseFalloff::Smooth);
    bool affectParticles = true;
    bool affectMeshVertices = false;
    bool showDebugArrows = false;
    int32_t debugArrowResolution = 4;
    float noiseTime = 0.0f; ///< advanced by dt * timeScale
};

struct ElementalEmitterComponent {
    Vector4 element{1.0f, 0.0f, 0.0f, 0.0f}; ///< weights of fire, water, earth and air
    float emissionRate = 10.0f;              ///< particles per second
    float intensity = 1.0f;
    float lifetime = 2.0f;
    float spread = 0.3f;
    float speed = 2.0f;
    Vector3 direction{0.0f, 1.0f, 0.0f};
    bool active = true;
    float emitAccumulator = 0.0f; ///< fractional particles owed
};

struct ElementalSurfaceComponent {
    Vector4 accumulation;      ///< four accumulation channels
    float flammability = 0.0f; ///< 0 fireproof to 1 kindling
    float accumulationRate = 1.0f;
    float decayRate = 0.05f;
    float maxAccumulation = 1.0f;
    float snowDeformation = 0.0f;
    float charring = 0.0f;
    float wetness = 0.0f;
    float snow = 0.0f;
    float frost = 0.0f;
};

struct ElementalVolumeComponent {
    Vector3 halfExtents{5.0f, 5.0f, 5.0f};
    Vector4 elementBias;
    float temperatureBias = 0.0f;
    float windMultiplier = 1.0f;
    bool killOnContact = false; ///< elemental particles touching the box are removed
};

struct FlowerStemComponent {
    float healthyBonus = 10.0f;
    float witheredPenalty = 5.0f;
    float liquidIntensity = 1.0f;
    float groundLevel = 0.0f;
    Vector3 sapColor{0.1f, 0.5f, 0.08f};
    float stemSwayAmplitude = 0.07f;
    int32_t pluckedCount = 0;
    int32_t healthyCount = 0;
    int32_t witheredCount = 0;
    float score = 0.0f;
    bool hasScore = false;
};

/// Shapes the particles of breaking, splashing and tensed flowers.
struct FlowerParticleConfigComponent {
    int32_t breakBurstCount = 10;
    float breakBurstSpeed = 2.5f;
    float breakBurstUpKick = -1.0f;
    float breakBurstLifetime = 0.3f;
    float breakBurstScale = 0.06f;
    int32_t breakDripCount = 6;
    float breakDripSpeed = 3.0f;
    float breakDripLifetime = 0.5f;
    int32_t splashCount = 8;
    float splashSpeed = 1.5f;
    float splashUpKick = 2.0f;
    float splashLifetime = 0.3f;
    float tensionDripRate = 3.0f;
    float tensionDripThreshold = 0.15f;
    float tensionSquirtSpeed = 2.0f;
    float particleGravity = 25.0f;
};

} // namespace Orvek::ECS
