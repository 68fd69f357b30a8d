/*
 * Blends rain, snow and fog levels from one weather kind to the next and simulates the falling
 * particles and lightning that go with them. SetWeather only starts a transition; Update then
 * advances it, moves the particles, spawns new ones at rates taken from the blended levels and
 * runs the lightning. The live particles sit packed at the front of a fixed pool, and the random
 * choices share one generator state. Initialize must come first, as Update does nothing without
 * it.
 */
#include "Simulation/WeatherSystem.h"

#include "Math/Finite.h"
#include <algorithm>
#include <cmath>

namespace Orvek::Simulation {

namespace {

constexpr float kTwoPi = 6.28318530718f;

} // namespace

float WeatherSystem::Draw()
{
    // Xorshift maps zero to zero, so a zero state would repeat for ever. The mask leaves 31 bits,
    // more than a float can hold, so the highest values round up and the result can be exactly 1.
    uint32_t s = m_RandomState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    m_RandomState = s;
    return static_cast<float>(s & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
}

// The levels a kind settles at, which AdvanceTransition eases toward and finally sets. Heavy rain
// and storm differ only in the third value, 0.6 against 0.7.
WeatherTargets TargetsOf(WeatherType kind)
{
    switch (kind) {
    case WeatherType::Cloudy: return {0.0f, 0.0f, 0.2f};
    case WeatherType::Rain: return {0.6f, 0.0f, 0.3f};
    case WeatherType::HeavyRain: return {1.0f, 0.0f, 0.6f};
    case WeatherType::Snow: return {0.0f, 1.0f, 0.4f};
    case WeatherType::Fog: return {0.0f, 0.0f, 0.8f};
    case WeatherType::Storm: return {1.0f, 0.0f, 0.7f};
    default: return {};
    }
}

void WeatherSystem::Initialize(uint32_t maxParticles)
{
    m_MaxParticles = maxParticles;
    m_Particles.assign(maxParticles, WeatherParticle{});
    m_ActiveCount = 0;
    m_Initialized = true;
}

void WeatherSystem::Clear()
{
    m_Particles.clear();
    m_ActiveCount = 0;
    m_Initialized = false;
}

void WeatherSystem::SetWeather(WeatherType kind, float seconds)
{
    // A repeated request must not restart the transition it asked for: each restart would cut the particles
    // again and, asked every frame, keep the new kind from ever taking hold.
    if (kind == m_Current || (m_Progress < 1.0f && kind == m_Target)) {
        return;
    }
    m_Target = kind;
    m_Duration = seconds;
    m_Progress = 0.0f;
    for (uint32_t i = 0; i < m_ActiveCount; ++i) {
        // Particles of the old weather get at most half a second more; those with less left keep
        // their shorter life.
        m_Particles[i].life = std::min(m_Particles[i].life, 0.5f);
    }
}

void WeatherSystem::Update(float dt, const Math::Vector3& cameraPosition)
{
    if (!m_Initialized || !Math::IsFinite(cameraPosition)) {
        return;
    }
    // The transition goes first so that spawning uses this frame's levels, and spawning follows
    // the movement so that new particles are first drawn out where they were placed.
    AdvanceTransition(dt);
    UpdateParticles(dt, cameraPosition);
    SpawnParticles(dt, cameraPosition);
    UpdateLightning(dt);
}

void WeatherSystem::AdvanceTransition(float dt)
{
    if (!(m_Progress < 1.0f)) {
        return;
    }
    // Not above 0 (NaN included) switches at once: a NaN length would leave the transition running for ever.
    float t = m_Duration > 0.0f ? m_Progress + dt / m_Duration : 1.0f;
    const WeatherTargets targets = TargetsOf(m_Target);
    if (!(t < 1.0f)) {
        m_Progress = 1.0f;
        m_Current = m_Target;
        // The last frame lands on the targets exactly, also from a NaN a script stored.
        m_Rain = targets.rain;
        m_Snow = targets.snow;
        m_FogDensity = targets.fogDensity;
        return;
    }
    m_Progress = t;
    const float s = std::clamp((3.0f - 2.0f * t) * t * t, 0.0f, 1.0f);
    // The eased share is taken of the gap still left, not of the original one, so levels close in
    // faster than the curve itself. From 0 to 1 in four equal steps, t = 0.25 gives 0.156 and t =
    // 0.5 gives 0.156 + 0.844 * 0.5 = 0.578.
    m_Rain += (targets.rain - m_Rain) * s;
    m_Snow += (targets.snow - m_Snow) * s;
    m_FogDensity += (targets.fogDensity - m_FogDensity) * s;
}

void WeatherSystem::UpdateParticles(float dt, const Math::Vector3& camera)
{
    const float reach = 3.0f * m_SpawnRadius;
    uint32_t i = 0;
    while (i < m_ActiveCount) {
        WeatherParticle& p = m_Particles[i];
        p.position = p.position + p.velocity * dt;
        p.life -= dt;
        // Fall speed tells the two apart: SpawnSnowflake gives -1.5 to -2.5 and SpawnRainDrop -15
        // to -20. New speeds must stay on their side of -5.
        if (p.velocity.y > -5.0f) {
            // Snowflakes drift; rain drops keep the sideways speed they fell with.
            p.velocity.x += (0.2f * Draw() - 0.1f) * dt;
            p.velocity.z += (0.2f * Draw() - 0.1f) * dt;
        }
        const bool gone = p.life <= 0.0f || p.position.y < camera.y - m_SpawnHeight ||
                          std::fabs(p.position.x - camera.x) > reach || std::fabs(p.position.z - camera.z) > reach;
        if (gone) {
            // The last live particle fills the gap, which keeps the live ones packed. i stays put
            // because the particle moved in has not been updated yet this frame.
            p = m_Particles[m_ActiveCount - 1];
            --m_ActiveCount;
            continue;
        }
        ++i;
    }
}

void WeatherSystem::SpawnParticles(float dt, const Math::Vector3& camera)
{
    m_SpawnAccumulator += dt;
    const float rate = m_Rain * 400.0f + m_Snow * 200.0f;
    // Rain at 0.5 without snow gives 200 drops a second, an interval of 0.005; a frame of 0.016
    // spawns 3 and carries 0.001 over. The floor of 1 avoids dividing by zero in dry weather.
    const float interval = 1.0f / std::max(rate, 1.0f);
    while (m_SpawnAccumulator >= interval && m_ActiveCount < m_MaxParticles) {
        // Time is paid before anything is spawned, so the loop also ends when both levels are too
        // low to produce a particle.
        m_SpawnAccumulator -= interval;
        // Rain's share of the total is the chance of a drop: equal levels of 0.5 give about
        // 0.4995, and otherwise a snowflake is tried.
        if (m_Rain > 0.01f && m_Rain / (m_Rain + m_Snow + 0.001f) > Draw()) {
            SpawnRainDrop(camera);
            continue;
        }
        if (m_Snow > 0.01f) {
            SpawnSnowflake(camera);
        }
    }
}

void WeatherSystem::UpdateLightning(float dt)
{
    m_LightningJustFired = false;
    // Lightning runs while a storm is fading in or out as well as at its height, since either end
    // of the transition counts.
    if (m_Current != WeatherType::Storm && m_Target != WeatherType::Storm) {
        m_LightningActive = false;
        m_FlashTimer = 0.0f;
        return;
    }
    m_StormClock += dt;
    if (m_LightningActive) {
        // The flash starts between 0.5 and 1 and loses 5 per second, so it lasts 0.1 to 0.2
        // seconds. The wait for the next strike is counted from its end.
        m_FlashTimer -= 5.0f * dt;
        if (m_FlashTimer <= 0.0f) {
            m_LightningActive = false;
            m_FlashTimer = 0.0f;
            m_StormClock = 0.0f;
            m_NextStrike = m_LightningMin + Draw() * (m_LightningMax - m_LightningMin);
        }
    } else if (m_StormClock >= m_NextStrike) {
        m_LightningActive = true;
        m_LightningJustFired = true;
        m_FlashTimer = 0.5f + 0.5f * Draw();
    }
}

WeatherParticle* WeatherSystem::TakeSlot()
{
    if (!m_Initialized || m_ActiveCount >= m_Particles.size()) {
        return nullptr;
    }
    // The slot counts as live at once but still holds its former contents, so the caller has to
    // fill it straight away.
    return &m_Particles[m_ActiveCount++];
}

bool WeatherSystem::Spawn(const WeatherParticle& particle)
{
    WeatherParticle* slot = TakeSlot();
    if (slot == nullptr) {
        return false;
    }
    *slot = particle;
    return true;
}

void WeatherSystem::SpawnRainDrop(const Math::Vector3& camera)
{
    WeatherParticle* p = TakeSlot();
    if (p == nullptr) {
        return;
    }
    const float angle = kTwoPi * Draw();
    const float radius = m_SpawnRadius * Draw();
    const float f3 = Draw();
    // Squaring f3 shifts the starts upward: 0.5 gives half the spawn height above the camera,
    // where an even spread would give the camera's own height. The range runs from m_SpawnHeight
    // above to the same distance below, where UpdateParticles begins to remove.
    p->position = {camera.x + std::cos(angle) * radius, camera.y + m_SpawnHeight - 2.0f * m_SpawnHeight * f3 * f3,
                   camera.z + std::sin(angle) * radius};
    const float f4 = Draw();
    p->velocity = {m_Wind.x * m_WindStrength * 2.0f, -15.0f - 5.0f * f4, m_Wind.z * m_WindStrength * 2.0f};
    p->life = 3.0f;
    p->size = 0.02f + 0.03f * Draw();
    p->alpha = 0.6f;
}

void WeatherSystem::SpawnSnowflake(const Math::Vector3& camera)
{
    WeatherParticle* p = TakeSlot();
    if (p == nullptr) {
        return;
    }
    const float angle = kTwoPi * Draw();
    const float radius = m_SpawnRadius * Draw();
    const float f3 = Draw();
    p->position = {camera.x + std::cos(angle) * radius, camera.y + m_SpawnHeight - 2.0f * m_SpawnHeight * f3 * f3,
                   camera.z + std::sin(angle) * radius};
    const float f4 = Draw();
    const float f5 = Draw();
    const float f6 = Draw();
    // Wind pushes flakes with a factor of 3 against 2 for drops, and each flake gets its own
    // sideways speed of up to 0.5 per axis.
    p->velocity = {(f4 - 0.5f) + m_Wind.x * m_WindStrength * 3.0f, -1.5f - f5,
                   (f6 - 0.5f) + m_Wind.z * m_WindStrength * 3.0f};
    p->life = 10.0f;
    p->size = 0.05f + 0.1f * Draw();
    p->alpha = 0.8f;
}

} // namespace Orvek::Simulation
