/*
 * Generates grids from a seed by five methods: split rooms with corridors, smoothed caves,
 * diamond-square heights, a random walk and nearest-point regions. Four of them first check their
 * size and work limits, and on a refusal return early with the broken limit's text in outBound;
 * the heightmap clamps its size instead. Each then draws from its own generator seeded from the
 * parameters, so adding, removing or reordering draws changes what a given seed produces. Cell
 * values differ by method: the room generator carves with 1 into 0, the walker carves with 0 into
 * 1.
 */
#include "AI/ProceduralGen/GridGenerators.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "AI/ProceduralGen/ProceduralBounds.h"
#include "Math/SeededRandom.h"

namespace Orvek::ProceduralGen {

// Returns the text of the first broken limit, or null when the size is allowed. The texts spell
// the limits out, so they must change together with the constants.
const char* GridBoundBroken(uint32_t width, uint32_t height)
{
    if (width > kMaxGridSide || height > kMaxGridSide) {
        return "grid sides at most 4096";
    }
    if (static_cast<uint64_t>(width) * height > kMaxGridCells) {
        return "at most 16777216 cells";
    }
    return nullptr;
}

namespace {

// Tells whether a limit is broken and writes its text only then, so outBound keeps its old value
// on success. In the callers' || chains the first broken limit ends the evaluation, so its text is
// not overwritten.
bool Refuse(const char* bound, const char** outBound)
{
    if (bound != nullptr && outBound != nullptr) {
        *outBound = bound;
    }
    return bound != nullptr;
}

/// Sets every cell of the rectangle [x0, x1) × [y0, y1) that lies inside the grid. The bounds are 64-bit and
/// clipped first, so a rectangle of nearly 2^32 cells costs only the cells it covers.
void Carve(ProceduralGrid<uint8_t>& grid, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    // Corridors near an edge can begin at negative coordinates, hence signed bounds. After
    // clipping, the casts below lose nothing, and a rectangle wholly outside leaves an empty loop.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, grid.width);
    y1 = std::min<int64_t>(y1, grid.height);
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            grid.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = 1;
        }
    }
}

// The links are positions, not pointers, so they survive growth of the node list. A leaf has left
// and right at -1; room is a position in the result's rooms and is set on leaves only.
struct BSPNode {
    uint32_t x, y, w, h;
    int32_t left = -1;
    int32_t right = -1;
    int32_t room = -1;
};

// Builds the layout in three passes over one binary tree: cut the area into leaves, put a room in
// each leaf, then join sibling subtrees. The order matters, because rooms belong to final leaves
// and corridors need the rooms. It keeps references to the parameters and the result, which must
// outlive it, and the result's grid must already have its size because Carve clips to it.
class BSPBuilder {
public:
    BSPBuilder(const BSPParams& params, BSPResult& result) : m_Params(params), m_Result(result), m_Rng(params.seed) {}

    void Run()
    {
        m_Nodes.push_back({0, 0, m_Params.width, m_Params.height});
        Split(0, 0);
        PlaceRooms(0);
        Connect(0);
    }

private:
    // Recurses into the left child and loops on into the right one, so the call depth stays within
    // maxDepth and the left subtree makes all its draws before the right.
    void Split(int32_t index, uint32_t depth)
    {
        const uint32_t a = m_Params.minRoomSize;
        while (depth < m_Params.maxDepth) {
            // A copy, since the push_back calls below may move the node list.
            const BSPNode node = m_Nodes[static_cast<std::size_t>(index)];
            // The longer side is cut; only a square spends a draw on the choice.
            bool acrossWidth = node.h < node.w;
            if (node.h == node.w) {
                acrossWidth = !(m_Rng.Fraction() < 0.5f);
            }
            const uint32_t length = acrossWidth ? node.w : node.h;
            if (length <= 2u * a) {
                return;
            }
            // Both parts keep at least the minimum size: with length 20 and minimum 6 the draw's
            // bound is 9, so draws of 0 to 8 put the cut at 6 to 14.
            const uint32_t cut = a + m_Rng.Below(length + 1u - 2u * a);
            BSPNode left{node.x, node.y, node.w, node.h};
            BSPNode right = left;
            if (acrossWidth) {
                left.w = cut;
                right.x = node.x + cut;
                right.w = node.w - cut;
            } else {
                left.h = cut;
                right.y = node.y + cut;
                right.h = node.h - cut;
            }
            const auto leftIndex = static_cast<int32_t>(m_Nodes.size());
            m_Nodes.push_back(left);
            m_Nodes.push_back(right);
            m_Nodes[static_cast<std::size_t>(index)].left = leftIndex;
            m_Nodes[static_cast<std::size_t>(index)].right = leftIndex + 1;
            Split(leftIndex, depth + 1);
            index = leftIndex + 1;
            ++depth;
        }
    }

    void PlaceRooms(int32_t index)
    {
        const BSPNode node = m_Nodes[static_cast<std::size_t>(index)];
        if (node.left >= 0) {
            PlaceRooms(node.left);
            PlaceRooms(node.right);
            return;
        }
        // Unsigned 32-bit throughout: a maximum below the minimum wraps the draw's range, so the raw draw
        // widens the room, which the clamps then bring back into the leaf.
        const uint32_t a = m_Params.minRoomSize;
        const uint32_t b = m_Params.maxRoomSize;
        // With minimum 4, maximum 10 and a leaf 8 wide, the bound is 8 - 4 + 1 = 5, so draws of 0
        // to 4 give widths 4 to 8.
        uint32_t rw = a + m_Rng.Below(std::min(b, node.w) - a + 1u);
        uint32_t rh = a + m_Rng.Below(std::min(b, node.h) - a + 1u);
        rw = std::max(a, std::min(node.w, rw));
        rh = std::max(a, std::min(node.h, rh));
        uint32_t rx = node.x;
        // A room as wide as its leaf takes no draw. Otherwise at least one column stays free on
        // the far side: in a leaf 10 wide, a room of 6 gets an offset of 0 to 3 and ends at column
        // 9 at the latest, exclusive.
        if (rw < node.w) {
            rx += m_Rng.Below(node.w - rw);
        }
        uint32_t ry = node.y;
        if (rh < node.h) {
            ry += m_Rng.Below(node.h - rh);
        }
        // The current count is the position the room pushed next will take.
        m_Nodes[static_cast<std::size_t>(index)].room = static_cast<int32_t>(m_Result.rooms.size());
        m_Result.rooms.push_back({rx, ry, rw, rh});
        Carve(m_Result.grid, rx, ry, int64_t{rx} + rw, int64_t{ry} + rh);
    }

    // Searches depth first, left before right, so a subtree is represented by the room of its
    // leftmost leaf; -1 means it holds no room.
    int32_t FirstRoom(int32_t index) const
    {
        const BSPNode& node = m_Nodes[static_cast<std::size_t>(index)];
        if (node.room >= 0) {
            return node.room;
        }
        if (node.left >= 0) {
            const int32_t room = FirstRoom(node.left);
            return room >= 0 ? room : FirstRoom(node.right);
        }
        return -1;
    }

    // Children are connected before their parent, so each side is already linked when its first
    // rooms are joined. One join per inner node means n rooms get n - 1 corridors.
    void Connect(int32_t index)
    {
        const BSPNode node = m_Nodes[static_cast<std::size_t>(index)];
        if (node.left < 0) {
            return;
        }
        Connect(node.left);
        Connect(node.right);
        const int32_t a = FirstRoom(node.left);
        const int32_t b = FirstRoom(node.right);
        if (a >= 0 && b >= 0) {
            Join(m_Result.rooms[static_cast<std::size_t>(a)], m_Result.rooms[static_cast<std::size_t>(b)]);
        }
    }

    /// An L-shaped corridor between the rooms' centres: along A's row first, then along B's column.
    void Join(const BSPRoom& a, const BSPRoom& b)
    {
        const int64_t cw = m_Params.corridorWidth;
        const int64_t half = cw >= 2 ? cw / 2 : 1;
        const int64_t ax = int64_t{a.x} + a.width / 2;
        const int64_t ay = int64_t{a.y} + a.height / 2;
        const int64_t bx = int64_t{b.x} + b.width / 2;
        const int64_t by = int64_t{b.y} + b.height / 2;
        // Width 3 gives half 1, so a centre row of 10 carves rows 9 to 11. The + 1 includes the
        // far centre, as Carve's upper bounds are exclusive.
        Carve(m_Result.grid, std::min(ax, bx), ay - half, std::max(ax, bx) + 1, ay - half + cw);
        Carve(m_Result.grid, bx - half, std::min(ay, by), bx - half + cw, std::max(ay, by) + 1);
    }

    const BSPParams& m_Params;
    BSPResult& m_Result;
    Math::SeededRandom m_Rng;
    std::vector<BSPNode> m_Nodes;
};

} // namespace

BSPResult GenerateBSP(const BSPParams& params, const char** outBound)
{
    BSPResult result;
    // A zero side returns an empty result without any text, unlike a broken limit.
    if (params.width == 0 || params.height == 0 || Refuse(GridBoundBroken(params.width, params.height), outBound) ||
        Refuse(params.maxDepth > kMaxBspDepth ? "split depth at most 16" : nullptr, outBound)) {
        return result;
    }
    result.grid = ProceduralGrid<uint8_t>(params.width, params.height, 0);
    BSPBuilder(params, result).Run();
    return result;
}

CaveResult GenerateCellularAutomata(const CellularAutomataParams& params, const char** outBound)
{
    CaveResult result;
    // The size is filled in before the checks, so a refused result still reports what was asked
    // for, but without a generated grid.
    result.width = params.width;
    result.height = params.height;
    const uint32_t w = params.width;
    const uint32_t h = params.height;
    if (w == 0 || h == 0 || Refuse(GridBoundBroken(w, h), outBound)) {
        return result;
    }
    Math::SeededRandom rng(params.seed);
    // Cells start at 1 and the loops skip the outermost ring, so the border stays filled and each
    // inner cell has eight neighbours.
    ProceduralGrid<uint8_t> grid(w, h, 1);
    for (uint32_t y = 1; y + 1 < h; ++y) {
        for (uint32_t x = 1; x + 1 < w; ++x) {
            grid.At(x, y) = static_cast<int32_t>(rng.Below(100)) < params.fillPercent ? 1 : 0;
        }
    }
    const uint64_t cells = uint64_t{w} * h;
    const uint64_t passes = static_cast<uint32_t>(params.iterations);
    // The limit covers all passes together: 1024 x 1024 cells allow 268435456 / 1048576 = 256
    // passes. Reaching a further pass before the grid settles refuses the request and drops the
    // grid. The zero check above keeps the divisor positive.
    const uint64_t passesInBudget = kMaxCellUpdates / cells;
    // Starting as a copy gives the second grid the same border, which the passes never write; the
    // swaps would otherwise bring in a wrong one.
    ProceduralGrid<uint8_t> next = grid;
    bool settled = false;
    for (uint64_t pass = 0; pass < passes && !settled; ++pass) {
        if (pass == passesInBudget) {
            Refuse("at most 268435456 cell updates", outBound);
            return result;
        }
        bool changed = false;
        for (uint32_t y = 1; y + 1 < h; ++y) {
            const uint8_t* above = &grid.At(0, y - 1);
            const uint8_t* row = &grid.At(0, y);
            const uint8_t* below = &grid.At(0, y + 1);
            uint8_t* out = &next.At(0, y);
            for (uint32_t x = 1; x + 1 < w; ++x) {
                const int32_t count = above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x + 1] + below[x - 1] +
                                      below[x] + below[x + 1];
                // Counts come from the old grid and results go to the other, so no cell sees a
                // neighbour's new value. With survival 4 and birth 5, a count of 4 keeps a filled
                // cell but leaves an empty one empty.
                const uint8_t cell = (row[x] != 0 ? count >= params.survivalLimit : count >= params.birthLimit) ? 1 : 0;
                changed = changed || cell != row[x];
                out[x] = cell;
            }
        }
        // A pass that changes nothing leaves every later pass the same grid.
        settled = !changed;
        std::swap(grid, next);
    }
    result.grid = std::move(grid);
    return result;
}

HeightmapResult GenerateDiamondSquare(const DiamondSquareParams& params)
{
    // The side must be a power of two plus one so that squares halve evenly down to single cells;
    // other sizes round up, 100 to 129. The upper clamp is itself such a side, so n never exceeds
    // 4097.
    const uint32_t clamped = std::clamp<uint32_t>(params.size, 3, 4097);
    uint32_t n = 3;
    while (n < clamped) {
        n = (n - 1) * 2 + 1;
    }
    HeightmapResult result;
    result.size = n;
    ProceduralGrid<float>& map = result.heights;
    map = ProceduralGrid<float>(n, n, 0.0f);
    const float minHeight = params.minHeight;
    const float maxHeight = params.maxHeight;
    const float corner = (minHeight + maxHeight) / 2.0f;
    map.At(0, 0) = corner;
    map.At(n - 1, 0) = corner;
    map.At(0, n - 1) = corner;
    map.At(n - 1, n - 1) = corner;
    Math::SeededRandom rng(params.seed);
    // An infinite or NaN roughness would make every height NaN.
    float amplitude = std::isfinite(params.roughness) ? params.roughness : 0.0f;
    const float range = maxHeight - minHeight;
    // A fraction of 0.75 with amplitude 0.5 and range 10 shifts a height by (1.5 - 1) x 0.5 x 10 =
    // 2.5; fractions under one half lower it.
    auto offset = [&]() { return (2.0f * rng.Fraction() - 1.0f) * amplitude * range; };
    // Each round sets the square centres first, then the edge midpoints, which read those centres.
    // For side 5 the step runs 4, then 2.
    for (uint32_t s = n - 1; s >= 2; s /= 2) {
        const uint32_t half = s / 2;
        for (uint32_t t = 0; t < n - 1; t += s) {
            for (uint32_t c = 0; c < n - 1; c += s) {
                const float mean = (map.At(c, t) + map.At(c + s, t) + map.At(c, t + s) + map.At(c + s, t + s)) / 4.0f;
                map.At(c + half, t + half) = mean + offset();
            }
        }
        for (uint32_t u = 0; u < n; u += half) {
            // Picks only the points still unset this round: with side 5 and half 2, row 0 takes
            // column 2, row 2 takes columns 0 and 4, and row 4 takes column 2. Border points
            // average three neighbours, inner ones four.
            for (uint32_t c = (u / half) % 2 == 1 ? 0 : half; c < n; c += s) {
                float sum = 0.0f;
                int32_t count = 0;
                if (u >= half) {
                    sum += map.At(c, u - half);
                    ++count;
                }
                if (u + half < n) {
                    sum += map.At(c, u + half);
                    ++count;
                }
                if (c >= half) {
                    sum += map.At(c - half, u);
                    ++count;
                }
                if (c + half < n) {
                    sum += map.At(c + half, u);
                    ++count;
                }
                map.At(c, u) = sum / static_cast<float>(count) + offset();
            }
        }
        // Halving along with the step makes finer detail vary less.
        amplitude *= 0.5f;
    }
    // The offsets can push heights past the requested range, so they are cut back at the end.
    for (float& value : map.cells) {
        value = std::min(std::max(value, minHeight), maxHeight);
    }
    return result;
}

WalkerResult GenerateRandomWalker(const RandomWalkerParams& params, const char** outBound)
{
    WalkerResult result;
    const uint32_t w = params.width;
    const uint32_t h = params.height;
    if (w == 0 || h == 0 || Refuse(GridBoundBroken(w, h), outBound) ||
        Refuse(params.steps > kMaxWalkerSteps ? "at most 16777216 steps" : nullptr, outBound)) {
        return result;
    }
    ProceduralGrid<uint8_t>& grid = result.grid;
    grid = ProceduralGrid<uint8_t>(w, h, 1);
    int64_t x = w / 2;
    int64_t y = h / 2;
    result.start = {static_cast<float>(x), static_cast<float>(y)};
    grid.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = 0;
    Math::SeededRandom rng(params.seed);
    uint32_t direction = rng.Next() & 3u;
    // Direction 0 lowers y, 1 raises x, 2 raises y and 3 lowers x; the weights below must keep
    // this order.
    constexpr int64_t kStepX[4] = {0, 1, 0, -1};
    constexpr int64_t kStepY[4] = {-1, 0, 1, 0};
    const float weights[4] = {std::max(0.0f, -params.biasY) + 1.0f, std::max(0.0f, params.biasX) + 1.0f,
                              std::max(0.0f, params.biasY) + 1.0f, std::max(0.0f, -params.biasX) + 1.0f};
    const float total = weights[0] + weights[1] + weights[2] + weights[3];
    // Signed, so a side of 1 gives -1 and the walk takes no steps. From side 3 up, the clamps
    // below keep the walker off the border, and a blocked step still counts.
    const int64_t maxX = int64_t{w} - 2;
    const int64_t maxY = int64_t{h} - 2;
    const uint32_t steps = maxX < 0 || maxY < 0 ? 0 : params.steps;
    for (uint32_t step = 0; step < steps; ++step) {
        if (params.turnChance > static_cast<float>(rng.Next()) / 32768.0f) {
            // Picks a direction in proportion to its weight: biasX 1 gives weights 1, 2, 1, 1, and
            // a t of 2.5 passes the running sum 1 and stops at 3, direction 1. It may pick the
            // current direction again.
            const float t = total * static_cast<float>(rng.Next()) / 32768.0f;
            float running = 0.0f;
            for (uint32_t d = 0; d < 4; ++d) {
                running += weights[d];
                if (running > t) {
                    direction = d;
                    break;
                }
            }
        }
        x = std::min(std::max<int64_t>(x + kStepX[direction], 1), maxX);
        y = std::min(std::max<int64_t>(y + kStepY[direction], 1), maxY);
        grid.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = 0;
    }
    result.end = {static_cast<float>(x), static_cast<float>(y)};
    return result;
}

VoronoiResult GenerateVoronoi(const VoronoiParams& params, const char** outBound)
{
    VoronoiResult result;
    const uint32_t w = params.width;
    const uint32_t h = params.height;
    if (w == 0 || h == 0 || params.numPoints == 0 || Refuse(GridBoundBroken(w, h), outBound)) {
        return result;
    }
    // More points than this are cut down without any text; the work check then uses the reduced
    // count.
    const uint32_t count = std::min<uint32_t>(params.numPoints, 10000);
    if (Refuse(uint64_t{w} * h * count > kMaxVoronoiWork ? "at most 268435456 cells x points" : nullptr, outBound)) {
        return result;
    }
    Math::SeededRandom rng(params.seed);
    result.points.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float px = rng.Fraction() * static_cast<float>(w);
        const float py = rng.Fraction() * static_cast<float>(h);
        result.points.push_back({px, py});
    }
    result.cells = ProceduralGrid<int32_t>(w, h, 0);
    // A number matching neither named case falls to squared distance, which orders points like the
    // true distance without a root. For offsets 3 and 4 the three metrics give 7, 4 and 25.
    const auto metric = static_cast<VoronoiMetric>(params.metric);
    for (uint32_t j = 0; j < h; ++j) {
        // Distances are measured from the middle of the cell, not its corner.
        const float cy = static_cast<float>(j) + 0.5f;
        for (uint32_t k = 0; k < w; ++k) {
            const float cx = static_cast<float>(k) + 0.5f;
            float best = std::numeric_limits<float>::infinity();
            int32_t nearest = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const float dx = cx - result.points[i].x;
                const float dy = cy - result.points[i].y;
                float distance = 0.0f;
                switch (metric) {
                case VoronoiMetric::Manhattan: distance = std::abs(dx) + std::abs(dy); break;
                case VoronoiMetric::Chebyshev: distance = std::max(std::abs(dx), std::abs(dy)); break;
                default: distance = dx * dx + dy * dy; break;
                }
                // The strict comparison leaves a tie with the point of lower index.
                if (distance < best) {
                    best = distance;
                    nearest = static_cast<int32_t>(i);
                }
            }
            result.cells.At(k, j) = nearest;
        }
    }
    return result;
}

} // namespace Orvek::ProceduralGen
