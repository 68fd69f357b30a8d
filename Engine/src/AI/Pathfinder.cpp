/*
 * Runs A* over the polygons of a navmesh and turns the resulting chain of polygons into waypoints.
 * Both FindPath overloads go through Search, which expands neighbours by lowest cost plus estimate
 * and hands a reached goal to ReconstructPath, where smoothing and simplifying follow if enabled.
 * The polygon states and the open heap are members reused between searches, so one Pathfinder runs
 * one search at a time, and ReconstructPath must read the states before the next BeginSearch.
 */
#include "AI/Pathfinder.h"

#include <algorithm>

#include "AI/Navmesh.h"
#include "Logging/Logger.h"

namespace Orvek::AI {

namespace {

struct Euclidean {
    float operator()(const Vector3& a, const Vector3& b) const { return Math::Distance(a, b); }
};

/// The heap keeps the smallest f on top; among equal f the heap's own order decides.
bool GreaterF(const auto& a, const auto& b) { return a.f > b.f; }

} // namespace

PathResult Pathfinder::FindPath(const Vector3& start, const Vector3& goal, const Heuristic& heuristic)
{
    return Search(start, goal, heuristic);
}

PathResult Pathfinder::FindPath(const Vector3& start, const Vector3& goal) { return Search(start, goal, Euclidean{}); }

// Forgets the previous search without clearing each state: raising the stamp makes older entries
// count as unvisited. A changed polygon count refills the states with stamp 0 and restarts the
// counter, so this search gets stamp 1.
void Pathfinder::BeginSearch(std::size_t polygonCount)
{
    if (m_States.size() != polygonCount) {
        m_States.assign(polygonCount, PolygonState{});
        m_Stamp = 0;
    }
    if (++m_Stamp == 0) { // wrapped: old stamps could look current again
        std::fill(m_States.begin(), m_States.end(), PolygonState{});
        m_Stamp = 1;
    }
    m_Open.clear();
}

template <typename H>
PathResult Pathfinder::Search(const Vector3& start, const Vector3& goal, const H& heuristic)
{
    if (navmesh == nullptr) {
        ORVEK_LOG_WARN(AI, "Pathfinder: No navmesh set");
        return {};
    }
    uint32_t startId = navmesh->FindPolygonAt(start);
    if (startId == 0) {
        startId = navmesh->FindNearestPolygon(start, 100.0f);
    }
    uint32_t goalId = navmesh->FindPolygonAt(goal);
    if (goalId == 0) {
        goalId = navmesh->FindNearestPolygon(goal, 100.0f);
    }
    if (startId == 0 || goalId == 0) {
        ORVEK_LOG_WARN(AI, "Pathfinder: Start or end point not on navmesh");
        return {};
    }
    // Within one polygon the cost is the bare heuristic, without area or polygon factors, and the
    // path is neither smoothed nor simplified.
    if (startId == goalId) {
        PathResult result;
        result.success = true;
        result.waypoints = {start, goal};
        result.cost = heuristic(start, goal);
        result.polygons = {startId};
        return result;
    }

    const std::vector<NavSearchData>& polygons = navmesh->SearchData();
    const int32_t startIndex = navmesh->IndexOf(startId);
    const int32_t goalIndex = navmesh->IndexOf(goalId);
    const Vector3 goalCenter = polygons[static_cast<std::size_t>(goalIndex)].center;
    BeginSearch(polygons.size());

    PolygonState& first = m_States[static_cast<std::size_t>(startIndex)];
    first = {m_Stamp, false, 0.0f, -1};
    // A single entry already forms a heap, so no push_heap is needed.
    m_Open.push_back({heuristic(start, goalCenter), 0.0f, startIndex});

    uint32_t iterations = 0;
    while (!m_Open.empty() && iterations < maxIterations) {
        ++iterations;
        std::pop_heap(m_Open.begin(), m_Open.end(), GreaterF<OpenEntry, OpenEntry>);
        const OpenEntry popped = m_Open.back();
        m_Open.pop_back();
        PolygonState& state = m_States[static_cast<std::size_t>(popped.index)];
        if (state.closed) {
            continue; // a stale copy of a polygon reached again more cheaply
        }
        state.closed = true;
        if (popped.index == goalIndex) {
            return ReconstructPath(start, goal, goalIndex);
        }
        const Vector3 center = polygons[static_cast<std::size_t>(popped.index)].center;
        for (const int32_t next : navmesh->NeighborIndices(static_cast<std::size_t>(popped.index))) {
            const NavSearchData& polygon = polygons[static_cast<std::size_t>(next)];
            PolygonState& nextState = m_States[static_cast<std::size_t>(next)];
            const bool known = nextState.stamp == m_Stamp;
            if ((known && nextState.closed) || !polygon.walkable) {
                continue;
            }
            float areaCost = 1.0f;
            if (!areaCosts.empty()) {
                if (const auto found = areaCosts.find(polygon.area); found != areaCosts.end()) {
                    areaCost = found->second;
                }
            }
            // With area cost 2, polygon cost 1.5, distance 10 and 5 spent so far, g is 2 x 1.5 x
            // 10 + 5 = 35. The estimate added below carries no factors, so factors under 1 can
            // make it exceed the real cost.
            const float g = areaCost * polygon.cost * heuristic(center, polygon.center) + popped.g;
            if (known && !(g < nextState.g)) {
                continue;
            }
            // An entry pushed earlier for this polygon stays in the heap; it has a higher g and is
            // skipped as closed once this one has been popped.
            nextState = {m_Stamp, false, g, popped.index};
            m_Open.push_back({g + heuristic(polygon.center, goalCenter), g, next});
            std::push_heap(m_Open.begin(), m_Open.end(), GreaterF<OpenEntry, OpenEntry>);
        }
    }
    ORVEK_LOG_WARN(AI, "Pathfinder: No path found after %u iterations", iterations);
    return {};
}

PathResult Pathfinder::ReconstructPath(const Vector3& start, const Vector3& goal, int32_t goalIndex)
{
    const std::vector<NavPolygon>& polygons = navmesh->GetPolygons();
    PathResult result;
    result.success = true;
    result.cost = m_States[static_cast<std::size_t>(goalIndex)].g;
    for (int32_t index = goalIndex; index >= 0; index = m_States[static_cast<std::size_t>(index)].parent) {
        result.polygons.push_back(polygons[static_cast<std::size_t>(index)].id);
    }
    std::reverse(result.polygons.begin(), result.polygons.end());

    result.waypoints.reserve(result.polygons.size());
    result.waypoints.push_back(start);
    // The end polygons contribute start and goal instead of their centers: polygons A, B, C, D
    // give start, center of B, center of C, goal.
    for (std::size_t i = 1; i + 1 < result.polygons.size(); ++i) {
        result.waypoints.push_back(navmesh->GetPolygon(result.polygons[i])->center);
    }
    result.waypoints.push_back(goal);
    if (smoothPath) {
        SmoothPath(result.waypoints);
    }
    if (simplifyPath) {
        SimplifyPath(result.waypoints);
    }
    return result;
}

void Pathfinder::SmoothPath(std::vector<Vector3>& waypoints)
{
    if (waypoints.size() < 3) {
        return;
    }
    // Keeps the unsmoothed value of the point just overwritten. For x values 0, 4, 4, 8 the inner
    // points become 3 and 5; reading the new 3 back would give 4.75 for the second.
    Vector3 previous = waypoints[0];
    for (std::size_t i = 1; i + 1 < waypoints.size(); ++i) {
        const Vector3 current = waypoints[i];
        waypoints[i] = (previous + current * 2.0f + waypoints[i + 1]) / 4.0f;
        previous = current;
    }
}

void Pathfinder::SimplifyPath(std::vector<Vector3>& waypoints) const
{
    if (waypoints.size() <= 2 || navmesh == nullptr) {
        return;
    }
    const std::size_t count = waypoints.size();
    // A hit within 0.5 of the far waypoint still counts as clear.
    const auto clear = [&](std::size_t from, std::size_t to) {
        Vector3 hit;
        uint32_t polygon = 0;
        return !navmesh->Raycast(waypoints[from], waypoints[to], hit, polygon) ||
               Math::Distance(hit, waypoints[to]) <= 0.5f;
    };
    std::vector<Vector3> kept{waypoints[0]};
    std::size_t i = 0;
    while (i + 1 < count) {
        if (i + 2 >= count) {
            i += 1;
        } else {
            // The next waypoint is accepted untested, so each round advances and the last waypoint
            // is always kept. The scan stops at the first blocked one: from 0, with 2 and 3 clear
            // and 4 blocked, it keeps 3.
            std::size_t j = i + 2;
            while (j < count && clear(i, j)) {
                ++j;
            }
            i = j - 1;
        }
        kept.push_back(waypoints[i]);
    }
    waypoints = std::move(kept);
}

} // namespace Orvek::AI
