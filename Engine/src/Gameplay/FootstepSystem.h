#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Math/Vector3.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Gameplay {

/// Footstep sounds for moving first- and third-person characters at a walking or running rate, by the surface
/// they stand on, handed to the entity's audio source.
class FootstepSystem {
public:
    /// Told of every step played: clip, where, volume and pitch. The sound service starts it and returns its
    /// handle (0 for none), which the audio source keeps so that its playing flag ends with the sound.
    using StepCallback =
        std::function<uint32_t(const std::string& clip, const Math::Vector3& position, float volume, float pitch)>;

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }
    void SetStepCallback(StepCallback callback) { m_OnStep = std::move(callback); }

    void Update(ECS::World* world, float dt);

    /// The next pitch draw in [0, 1); a private xorshift, so steps vary the same way every run.
    float NextRandom();

private:
    bool m_Enabled = false;
    uint32_t m_RandomState = 0xDF040663u;
    StepCallback m_OnStep;
};

} // namespace Orvek::Gameplay
