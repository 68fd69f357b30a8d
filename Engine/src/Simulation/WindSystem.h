#pragma once

#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::Simulation {

/// The one global wind: a base wind, an override that replaces it while set, and the wind clock the swaying
/// shaders animate with. Directions are not normalised: their length scales the wind.
class WindSystem {
public:
    /// (direction · strength, wind time) of the wind in force.
    Math::Vector4 GetWind() const
    {
        const Math::Vector3& direction = m_Override ? m_OverrideDirection : m_BaseDirection;
        const float strength = m_Override ? m_OverrideStrength : m_BaseStrength;
        return {direction * strength, m_Time};
    }
    /// Advances the wind clock.
    void Update(float dt) { m_Time += dt; }

    void SetBaseWind(const Math::Vector3& direction, float strength)
    {
        m_BaseDirection = direction;
        m_BaseStrength = strength;
    }
    /// While on, the override wind is the wind.
    void SetOverride(bool on, const Math::Vector3& direction, float strength)
    {
        m_Override = on;
        m_OverrideDirection = direction;
        m_OverrideStrength = strength;
    }
    float GetTime() const { return m_Time; }

private:
    Math::Vector3 m_BaseDirection{1.0f, 0.0f, 0.0f};
    float m_BaseStrength = 1.0f;
    bool m_Override = false;
    Math::Vector3 m_OverrideDirection{1.0f, 0.0f, 0.0f};
    float m_OverrideStrength = 0.0f;
    float m_Time = 0.0f;
};

} // namespace Orvek::Simulation
