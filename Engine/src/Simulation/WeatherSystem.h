#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ECS/Data/WeatherType.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindingsWeather.h"

namespace Orvek::Simulation {

/// One rain drop or snowflake of the weather's particle pool.
struct WeatherParticle {
    Math::Vector3 position;
    Math::Vector3 velocity; ///< units per second
    float life = 0.0f;      ///< seconds left
    float size = 0.0f;
    float alpha = 0.0f; ///< opacity
};
static_assert(sizeof(WeatherParticle) == 36, "nine floats");

/// The rain, snow and fog density a kind blends toward.
struct WeatherTargets {
    float rain = 0.0f;
    float snow = 0.0f;
    float fogDensity = 0.0f;
};

/// The targets of a kind; any value outside 0 to 6 has none.
WeatherTargets TargetsOf(WeatherType kind);

/// The weather of the running game: the kind in force and a timed transition toward another, the intensities
/// that follow it, fog, the particles' wind, a storm's lightning, and a fixed pool of falling particles
/// simulated around the camera. The live particles are the first GetActiveCount() records of the pool. The
/// intensities, fog, wind and lightning interval are stored as given; callers clamp.
class WeatherSystem final : public Scripting::IWeatherControl {
public:
    /// Sizes the pool once to maxParticles zeroed records, with none live.
    void Initialize(uint32_t maxParticles);
    /// Empties the pool (its memory stays) and leaves the system uninitialised; nothing else is reset.
    void Clear();
    bool IsInitialized() const { return m_Initialized; }

    /// Starts a transition toward kind over seconds. A request for the kind in force, or for the target of the
    /// transition already running, changes nothing. Live particles are cut to half a second of life.
    void SetWeather(WeatherType kind, float seconds) override;
    /// One frame around the camera; nothing while uninitialised or for a non-finite camera position.
    void Update(float dt, const Math::Vector3& cameraPosition);

    /// Starts a particle in the first free slot; false when the pool is full or the system uninitialised.
    bool Spawn(const WeatherParticle& particle);
    void SpawnRainDrop(const Math::Vector3& cameraPosition);
    void SpawnSnowflake(const Math::Vector3& cameraPosition);

    /// The whole pool; only the first GetActiveCount() records are live.
    std::span<const WeatherParticle> GetParticles() const { return m_Particles; }
    uint32_t GetActiveCount() const { return m_ActiveCount; }
    uint32_t GetMaxParticles() const { return m_MaxParticles; }

    WeatherType GetCurrentWeather() const override { return m_Current; }
    WeatherType GetTargetWeather() const { return m_Target; }
    float GetTransitionProgress() const { return m_Progress; }
    float GetTransitionDuration() const { return m_Duration; }

    float GetRainIntensity() const override { return m_Rain; }
    void SetRainIntensity(float value) override { m_Rain = value; }
    float GetSnowIntensity() const override { return m_Snow; }
    void SetSnowIntensity(float value) override { m_Snow = value; }
    float GetFogDensity() const override { return m_FogDensity; }
    void SetFogDensity(float value) override { m_FogDensity = value; }
    Math::Vector3 GetFogColor() const { return m_FogColor; }
    void SetFogColor(float r, float g, float b) override { m_FogColor = {r, g, b}; }
    float GetFogStart() const { return m_FogStart; }
    float GetFogEnd() const { return m_FogEnd; }
    void SetFogRange(float start, float end) override
    {
        m_FogStart = start;
        m_FogEnd = end;
    }
    Math::Vector3 GetWind() const { return m_Wind; }
    float GetWindStrength() const { return m_WindStrength; }
    void SetWind(float x, float y, float z, float strength) override
    {
        m_Wind = {x, y, z};
        m_WindStrength = strength;
    }

    bool IsLightningActive() const override { return m_LightningActive; }
    bool LightningJustFired() const override { return m_LightningJustFired; }
    float GetStormClock() const { return m_StormClock; }
    float GetNextStrike() const { return m_NextStrike; }
    float GetFlashTimer() const { return m_FlashTimer; }
    float GetLightningMinInterval() const { return m_LightningMin; }
    float GetLightningMaxInterval() const { return m_LightningMax; }
    void SetLightningInterval(float minSeconds, float maxSeconds) override
    {
        m_LightningMin = minSeconds;
        m_LightningMax = maxSeconds;
    }

    float GetSpawnRadius() const { return m_SpawnRadius; }
    float GetSpawnHeight() const { return m_SpawnHeight; }

private:
    /// The next draw in [0, 1) of the system's own generator, which every weather draw (spawning, drift,
    /// lightning) takes from in a fixed order.
    float Draw();
    void AdvanceTransition(float dt);
    void UpdateParticles(float dt, const Math::Vector3& cameraPosition);
    void SpawnParticles(float dt, const Math::Vector3& cameraPosition);
    void UpdateLightning(float dt);
    WeatherParticle* TakeSlot();

    WeatherType m_Current = WeatherType::Clear;
    WeatherType m_Target = WeatherType::Clear;
    float m_Progress = 1.0f;
    float m_Duration = 2.0f;
    std::vector<WeatherParticle> m_Particles;
    uint32_t m_MaxParticles = 500;
    uint32_t m_ActiveCount = 0;
    float m_Rain = 0.0f;
    float m_Snow = 0.0f;
    float m_FogDensity = 0.0f;
    Math::Vector3 m_FogColor{0.5f, 0.5f, 0.6f};
    float m_FogStart = 20.0f;
    float m_FogEnd = 100.0f;
    Math::Vector3 m_Wind{0.2f, 0.0f, 0.1f};
    float m_WindStrength = 1.0f;
    float m_SpawnRadius = 50.0f;
    float m_SpawnHeight = 20.0f;
    bool m_LightningActive = false;
    bool m_LightningJustFired = false;
    float m_FlashTimer = 0.0f;
    float m_StormClock = 0.0f;
    float m_NextStrike = 5.0f;
    float m_LightningMin = 2.0f;
    float m_LightningMax = 10.0f;
    float m_SpawnAccumulator = 0.0f;
    uint32_t m_RandomState = 0x6DB050FDu; ///< every system starts its draws from the same state
    bool m_Initialized = false;
};

} // namespace Orvek::Simulation
