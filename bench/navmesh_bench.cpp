// Path finding on a 256 x 256 grid navmesh with obstacles, over a fixed set of start and goal pairs.
// Floor: a plain array A* over the same adjacency, heuristic and costs (binary heap on f, stale entries
// dropped by the closed test), checked to give the same costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "AI/Navmesh.h"
#include "AI/Pathfinder.h"
#include "Support/GridNavmesh.h"

namespace {

using Orvek::AI::Navmesh;
using Orvek::AI::NavPolygon;
using Orvek::AI::Pathfinder;
using Orvek::Math::Vector3;

// Cells along each side, which makes 65,536 polygons.
constexpr uint32_t kSize = 256;
constexpr int kPairs = 32;

/// Walls with gaps every 32 cells and scattered blocks, the same every run.
bool Blocked(uint32_t x, uint32_t z)
{
    // Wall columns at x = 16, 48, 80 and so on, open only where z % 64 is 0 to 4.
    if (x % 32 == 16 && z % 64 > 4) {
        return true;
    }
    // Wall rows at z = 24, 72, 120 and so on, open only where x % 80 is 0 to 6.
    if (z % 48 == 24 && x % 80 > 6) {
        return true;
    }
    // Unsigned wraparound makes this hash well defined and repeatable. It blocks roughly 12 cells
    // in 100, including some inside the wall gaps; cell (0, 0) hashes to 0 and is blocked.
    const uint32_t hash = (x * 73856093u) ^ (z * 19349663u);
    return hash % 100 < 12;
}

// The path finder is given the positions. The floor uses the cell indices, and the start position
// only for its first heuristic value.
struct Pair {
    Vector3 start;
    Vector3 goal;
    int32_t startIndex;
    int32_t goalIndex;
};

/// The adjacency of the navmesh as plain arrays: what the floor searches.
struct PlainGraph {
    std::vector<Vector3> centers;
    std::vector<float> costs;
    std::vector<uint8_t> walkable;
    std::vector<uint32_t> begin; ///< neighbours of i: neighbors[begin[i] .. begin[i + 1])
    std::vector<int32_t> neighbors;
};

// Declared early because the constructor of Shared uses it to test whether a pair is reachable.
float FloorSearch(const PlainGraph& graph, const Pair& pair);

struct Shared {
    Navmesh navmesh;
    PlainGraph graph;
    std::vector<Pair> pairs;

    Shared()
    {
        navmesh.SetPolygons(Orvek::Testing::BuildGridPolygons(kSize, kSize, 1.0f, Blocked));
        const std::vector<NavPolygon>& polygons = navmesh.GetPolygons();
        // The leading 0 gives every polygon a begin[i + 1]. If the first two polygons had 2 and 3
        // neighbours, begin would read 0, 2, 5.
        graph.begin.push_back(0);
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            graph.centers.push_back(polygons[i].center);
            graph.costs.push_back(polygons[i].cost);
            graph.walkable.push_back(polygons[i].walkable ? 1 : 0);
            for (const uint32_t id : polygons[i].neighbors) {
                // Neighbours are stored as ids in the navmesh but as array indices here, so the
                // floor needs no lookup while searching.
                graph.neighbors.push_back(navmesh.IndexOf(id));
            }
            graph.begin.push_back(static_cast<uint32_t>(graph.neighbors.size()));
        }
        std::mt19937 random(2024);
        std::uniform_int_distribution<uint32_t> cell(0, kSize - 1);
        // Draws until enough pairs pass, so a change to Blocked must leave enough distant,
        // connected cells or this never ends.
        while (pairs.size() < static_cast<std::size_t>(kPairs)) {
            const uint32_t sx = cell(random), sz = cell(random), gx = cell(random), gz = cell(random);
            // Relies on the polygons being in row order: cell x = 3, z = 2 is index 2 * 256 + 3 =
            // 515.
            const int32_t s = static_cast<int32_t>(sz * kSize + sx);
            const int32_t g = static_cast<int32_t>(gz * kSize + gx);
            if (!graph.walkable[s] || !graph.walkable[g] ||
                std::abs(int(sx) - int(gx)) + std::abs(int(sz) - int(gz)) < 128) {
                continue;
            }
            // The offsets are below the cell size of 1, so both points stay inside their cells but
            // off the centres.
            const Pair pair{{sx + 0.25f, 0.0f, sz + 0.75f}, {gx + 0.6f, 0.0f, gz + 0.3f}, s, g};
            if (FloorSearch(graph, pair) >= 0.0f) { // walls and blocks can cut a cell off
                pairs.push_back(pair);
            }
        }
    }
};

// Built on first use. The constructor must not call Data() itself, since re-entering a static's
// initialisation is undefined; that is why FloorSearch takes the graph as a parameter.
Shared& Data()
{
    static Shared sShared;
    return sShared;
}

/// The floor: the same search as the path finder's over the plain arrays, returning the goal's cost.
class PlainAStar {
public:
    explicit PlainAStar(const PlainGraph& graph)
        : m_Graph(graph), m_G(graph.centers.size()), m_Closed(graph.centers.size()), m_Known(graph.centers.size())
    {
    }

    float Search(const Pair& pair)
    {
        // m_G is not reset: its entries are read only where m_Known is set, and that happens
        // together with a fresh cost.
        std::fill(m_Known.begin(), m_Known.end(), 0);
        std::fill(m_Closed.begin(), m_Closed.end(), 0);
        m_Open.clear();
        const Vector3& goal = m_Graph.centers[pair.goalIndex];
        m_Known[pair.startIndex] = 1;
        m_G[pair.startIndex] = 0.0f;
        m_Open.push_back({Orvek::Math::Distance(pair.start, goal), 0.0f, pair.startIndex});
        // The standard heap functions keep the largest element on top, so the reversed comparison
        // brings up the smallest f.
        const auto greater = [](const Entry& a, const Entry& b) { return a.f > b.f; };
        for (uint32_t iterations = 0; !m_Open.empty() && iterations < 10000000; ++iterations) {
            std::pop_heap(m_Open.begin(), m_Open.end(), greater);
            const Entry top = m_Open.back();
            m_Open.pop_back();
            // A cell can be in the heap several times. Its cheapest entry comes out first and
            // closes it, and the others are dropped here.
            if (m_Closed[top.index]) {
                continue;
            }
            m_Closed[top.index] = 1;
            // Tested when the goal is popped, not when it is first reached, because a cheaper
            // route may still replace the first one.
            if (top.index == pair.goalIndex) {
                return m_G[top.index];
            }
            const Vector3& center = m_Graph.centers[top.index];
            for (uint32_t k = m_Graph.begin[top.index]; k < m_Graph.begin[top.index + 1]; ++k) {
                const int32_t next = m_Graph.neighbors[k];
                if (m_Closed[next] || !m_Graph.walkable[next]) {
                    continue;
                }
                // A step costs the distance between centres times the cost of the cell entered.
                // Keep this arithmetic as it is: CheckSameCosts compares the totals exactly, and a
                // different rounding would abort the run.
                const float g = m_Graph.costs[next] * Orvek::Math::Distance(center, m_Graph.centers[next]) + top.g;
                if (m_Known[next] && !(g < m_G[next])) {
                    continue;
                }
                m_Known[next] = 1;
                m_G[next] = g;
                m_Open.push_back({g + Orvek::Math::Distance(m_Graph.centers[next], goal), g, next});
                std::push_heap(m_Open.begin(), m_Open.end(), greater);
            }
        }
        // No route, or the iteration limit was hit. Found costs are sums from 0 upwards, so
        // callers can tell them from -1 by sign.
        return -1.0f;
    }

private:
    struct Entry {
        float f;
        float g;
        int32_t index;
    };
    // Held by reference, so the graph must outlive the search object.
    const PlainGraph& m_Graph;
    std::vector<float> m_G;
    std::vector<uint8_t> m_Closed;
    std::vector<uint8_t> m_Known;
    std::vector<Entry> m_Open;
};

float FloorSearch(const PlainGraph& graph, const Pair& pair)
{
    PlainAStar search(graph);
    return search.Search(pair);
}

// With postProcess off the path stays as the search found it, which is what the floor's cost can
// be compared with. The iteration limit equals the floor's.
Pathfinder MakePathfinder(bool postProcess)
{
    Pathfinder pathfinder;
    pathfinder.navmesh = &Data().navmesh;
    pathfinder.maxIterations = 10000000;
    pathfinder.smoothPath = postProcess;
    pathfinder.simplifyPath = postProcess;
    return pathfinder;
}

/// Both searches must agree on every pair before anything is timed.
void CheckSameCosts()
{
    // The library may call a benchmark function several times; the flag limits the check to one
    // run per process.
    static bool sChecked = false;
    if (sChecked) {
        return;
    }
    PlainAStar floor(Data().graph);
    Pathfinder pathfinder = MakePathfinder(false);
    for (const Pair& pair : Data().pairs) {
        const float expected = floor.Search(pair);
        const Orvek::AI::PathResult path = pathfinder.FindPath(pair.start, pair.goal);
        // Exact float equality is intended: both sides must add up the same steps in the same way.
        if (!path.success || path.cost != expected) {
            std::fprintf(stderr, "cost mismatch: %f against the floor's %f\n", path.cost, expected);
            std::abort();
        }
    }
    sChecked = true;
}

void BM_FindPath(benchmark::State& state)
{
    // Also builds the shared data, so neither the setup nor the check falls into the timed loop.
    CheckSameCosts();
    Pathfinder pathfinder = MakePathfinder(false);
    for (auto _ : state) {
        for (const Pair& pair : Data().pairs) {
            benchmark::DoNotOptimize(pathfinder.FindPath(pair.start, pair.goal));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond);

void BM_FloorPlainAStar(benchmark::State& state)
{
    CheckSameCosts();
    // One object serves all searches, so its arrays are allocated once, outside the timing.
    PlainAStar floor(Data().graph);
    for (auto _ : state) {
        for (const Pair& pair : Data().pairs) {
            benchmark::DoNotOptimize(floor.Search(pair));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_FloorPlainAStar)->Unit(benchmark::kMillisecond);

/// The whole FindPath as agents get it: smoothing, then simplification by ray tests against every polygon.
void BM_FindPathSmoothedAndSimplified(benchmark::State& state)
{
    Pathfinder pathfinder = MakePathfinder(true);
    for (auto _ : state) {
        for (const Pair& pair : Data().pairs) {
            benchmark::DoNotOptimize(pathfinder.FindPath(pair.start, pair.goal));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
// Fixes the run at one pass over the 32 pairs instead of letting the library choose the number of
// iterations.
BENCHMARK(BM_FindPathSmoothedAndSimplified)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
