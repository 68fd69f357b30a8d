#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Math/SeededRandom.h"
#include "Math/Vector3.h"
#include "Simulation/DestructionRecords.h"

namespace Orvek::Simulation {

/// What a debris builder reads of the destroyed entity and its hit.
struct DebrisSource {
    Math::Vector3 position; ///< the entity's, world space
    Math::Vector3 scale;
    Math::Vector3 baseColor; ///< its material's, each channel in [0, 1]
    DebrisSettings settings;
    Math::Vector3 impactPoint; ///< world position of the hit
    Math::Vector3 direction;   ///< of the hit, not normalised
    float force = 0.0f;
};

/// The most pieces one builder makes.
inline constexpr uint32_t kMaxDebrisPieces = 256;

// The debris builders append the pieces of source, drawing from random in a fixed order: the same source and
// state make the same pieces.

/// Boxes scattered through the entity's volume, thrown away from the hit (1 to 256).
void BuildRandomBoxDebris(const DebrisSource& source, Math::SeededRandom& random, std::vector<DebrisPiece>& out);
/// The entity cut into n x n x n cells, the largest cube within the count asked (1 to 216).
void BuildGridDebris(const DebrisSource& source, Math::SeededRandom& random, std::vector<DebrisPiece>& out);
/// Wedges in a ring round the hit, thrown outwards and up (3 to 256).
void BuildRadialWedgeDebris(const DebrisSource& source, Math::SeededRandom& random, std::vector<DebrisPiece>& out);
/// Thin jagged shards round the hit, thrown away from it and up (1 to 256).
void BuildShardDebris(const DebrisSource& source, Math::SeededRandom& random, std::vector<DebrisPiece>& out);

/// A spin of up to half of scale either way about each axis, drawn z, y, x.
Math::Vector3 RandomSpin(Math::SeededRandom& random, float scale);
/// v normalised; a vector too short to normalise is no direction at all, zero.
Math::Vector3 NormalizedOrZero(const Math::Vector3& v);
/// The direction from the impact point, when the point is not on it.
std::optional<Math::Vector3> AwayFrom(const Math::Vector3& position, const Math::Vector3& impact);

} // namespace Orvek::Simulation
