#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Vector3.h"

// The records the destruction system queues, moves and tracks, shared by its fracture builders.
namespace Orvek::Simulation {

/// Which debris builder makes the pieces of an entity without persistent fragments.
enum class FracturePattern : uint8_t {
    RandomBoxes = 0,
    Grid = 1,
    RadialWedges = 2,
    Shards = 3, ///< any higher value makes no debris
};

/// How an entity's debris is made and thrown, and whether its destruction spreads.
struct DebrisSettings {
    FracturePattern pattern = FracturePattern::RandomBoxes;
    uint32_t pieceCount = 8; ///< asked for; each builder clamps it
    float speed = 5.0f;      ///< units per second
    float lifetime = 3.0f;   ///< seconds
    float gravity = 9.81f;   ///< only the default settings' value is used
    float minSize = 0.3f;    ///< smallest random size factor
    float maxSize = 1.0f;
    bool chainReaction = false; ///< destroying the entity damages destructibles nearby
    float chainRadius = 2.0f;
    float chainFalloff = 0.5f; ///< share of the strength passed on by each step
};

/// One queued destruction.
struct DestructionRequest {
    ECS::Entity entity = ECS::kNullEntity;
    Math::Vector3 impactPoint; ///< world position of the hit
    Math::Vector3 direction;   ///< of the hit, not normalised
    float force = 0.0f;
    float strength = 1.0f; ///< 1 for a direct hit, the passed-on share in a chain
    int32_t depth = 0;     ///< chain steps from the direct hit
};

/// A piece of debris the system moves itself; nothing draws it.
struct DebrisPiece {
    Math::Vector3 position; ///< world position
    Math::Vector3 velocity;
    Math::Vector3 angularVelocity;       ///< carried, never integrated
    Math::Vector3 size;                  ///< per axis
    float lifetime = 0.0f;               ///< seconds
    float age = 0.0f;                    ///< seconds
    std::vector<Math::Vector3> vertices; ///< the shape in its own frame, within about +-0.5
    std::vector<uint32_t> indices;       ///< three per triangle
    Math::Vector3 color;                 ///< each channel in [0, 1]
};

/// A fragment entity the system keeps count of and may destroy after a delay.
struct FragmentCleanupEntry {
    ECS::Entity entity = ECS::kNullEntity;
    float delay = 0.0f; ///< seconds; 0 or less: never destroyed by the queue
    float elapsed = 0.0f;
};

} // namespace Orvek::Simulation
