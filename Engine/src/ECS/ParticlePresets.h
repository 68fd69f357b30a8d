#pragma once

#include <string_view>

namespace Orvek::ECS {

struct ParticleEmitterComponent;

/// Restarts the emitter (live particles dropped, playing and looping from its next update), then, when name
/// is one of the twelve presets ("Fire", "Smoke", "Sparks", "Snow", "Rain", "Magic", "Explosion",
/// "Water Splash", "Blood/Sap", "Lava", "Fountain", "Drip"; exact case), overwrites its settings with that
/// preset. Any other name only restarts it. Shared by the script function and the visual-script node.
void ApplyParticlePreset(ParticleEmitterComponent& emitter, std::string_view name);

} // namespace Orvek::ECS
