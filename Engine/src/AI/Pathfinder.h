#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "AI/PathSearch.h"
#include "Math/Vector3.h"

namespace Orvek::AI {

using Math::Vector3;
class Navmesh;

/// Estimate between two points; also the step length between polygon centers.
using Heuristic = std::function<float(const Vector3&, const Vector3&)>;

/// A* over a navmesh's polygon adjacency, from the polygon under the start to the polygon under the goal.
class Pathfinder final : public IPathSearch {
public:
    const Navmesh* navmesh = nullptr; ///< not owned; null: every search fails
    uint32_t maxIterations = 10000;   ///< heap pops allowed per search
    bool smoothPath = true;
    bool simplifyPath = true;
    std::unordered_map<uint32_t, float> areaCosts; ///< multiplier per polygon area; absent areas cost 1

    /// The path with the given heuristic (which must be callable); logs why when there is none.
    PathResult FindPath(const Vector3& start, const Vector3& goal, const Heuristic& heuristic);
    /// The path with the Euclidean heuristic.
    PathResult FindPath(const Vector3& start, const Vector3& goal) override;
    /// Whether FindPath with the Euclidean heuristic succeeds (the whole search runs).
    bool PathExists(const Vector3& start, const Vector3& goal) override { return FindPath(start, goal).success; }

    /// One pass: each inner waypoint becomes (previous + 2 x itself + next) / 4 of the unsmoothed points.
    static void SmoothPath(std::vector<Vector3>& waypoints);
    /// Drops waypoints that a straight line over the navmesh from an earlier kept one reaches.
    void SimplifyPath(std::vector<Vector3>& waypoints) const;

private:
    template <typename H>
    PathResult Search(const Vector3& start, const Vector3& goal, const H& heuristic);
    PathResult ReconstructPath(const Vector3& start, const Vector3& goal, int32_t goalIndex);
    void BeginSearch(std::size_t polygonCount);

    /// What the search knows of one polygon; valid only while stamp equals the current search's.
    struct PolygonState {
        uint32_t stamp = 0;
        bool closed = false;
        float g = 0.0f;
        int32_t parent = -1; ///< polygon position, -1 for the start
    };
    struct OpenEntry {
        float f;
        float g;
        int32_t index;
    };
    std::vector<PolygonState> m_States; ///< per polygon position, reused across searches
    std::vector<OpenEntry> m_Open;
    uint32_t m_Stamp = 0;
};

} // namespace Orvek::AI
