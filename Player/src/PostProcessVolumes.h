#pragma once

#include <cstdint>

namespace Orvek::ECS {
class World;
struct PostProcessSettings;
} // namespace Orvek::ECS
namespace Orvek::Math {
struct Vector3;
}

/// Blends the groups of target that mask selects into result: switch fields (flags, modes, counts) take the
/// target's value when t is at least 0.5 and start's otherwise, float fields move start + (target - start) * t.
/// Bits 24 to 31 select nothing; fields of no group (the per-frame inputs among them) stay as result holds
/// them. result may be start itself.
void BlendPostProcessSettings(Orvek::ECS::PostProcessSettings& result, const Orvek::ECS::PostProcessSettings& start,
                              const Orvek::ECS::PostProcessSettings& target, float t, uint32_t mask);

/// Blends the volumes that reach camera into ioSettings, lowest priority first, each weighted by how deep the
/// camera is inside it (global volumes everywhere with their weight). Nothing reaches no volume leaves
/// ioSettings untouched, so the last blend carries over. Volumes with a non-finite weight, size or position
/// are skipped; a negative blend radius counts as 0.
void EvaluatePostProcessVolumes(Orvek::ECS::World& world, const Orvek::Math::Vector3& camera,
                                Orvek::ECS::PostProcessSettings& ioSettings);
