#pragma once

#include <cstdint>
#include <vector>

#include "Math/Vector3.h"

namespace Orvek::AI {

/// A found path; a failed search has success false and empty lists.
struct PathResult {
    bool success = false;
    std::vector<Math::Vector3> waypoints; ///< start, the centers of the polygons between, goal
    float cost = 0.0f;
    std::vector<uint32_t> polygons; ///< polygon ids from the start's to the goal's
};

/// Path searches as game code asks for them, with the searcher's own settings and heuristic. Its owner keeps
/// the navmesh, the limits and the costs to itself.
class IPathSearch {
public:
    virtual ~IPathSearch() = default;
    /// The path from start to goal; logs why when there is none.
    virtual PathResult FindPath(const Math::Vector3& start, const Math::Vector3& goal) = 0;
    /// Whether FindPath succeeds (the whole search runs).
    virtual bool PathExists(const Math::Vector3& start, const Math::Vector3& goal) = 0;
};

} // namespace Orvek::AI
