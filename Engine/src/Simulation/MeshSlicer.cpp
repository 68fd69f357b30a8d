#include "Simulation/MeshSlicer.h"

#include "Math/Finite.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace Orvek::Simulation::MeshSlicer {

namespace {

using ECS::Vertex;
using Math::Vector3;

constexpr float kRimDistance = 0.01f;
constexpr float kRimMergeDistanceSquared = 1e-4f;
/// A tenth of the merge distance, squared: a point this close to a rim point lies in one of the eight cells the
/// grid searches around it, so the grid would find and merge it.
constexpr float kRimSameDistanceSquared = 1e-6f;

/// Rim points already taken, bucketed in cells twice as wide as the merge distance: a point's near neighbours lie
/// in its own cell or, per axis, the one on the side of the cell's half it is in, so eight cells are searched and
/// the search stays linear in the rim's size.
class RimGrid {
public:
    struct Cell {
        int64_t index[3];
        int64_t toward[3]; ///< -1 or +1: the neighbour that may hold near points
    };

    /// Empties the grid for up to expected points. The slots are kept and emptied by a new stamp rather than
    /// cleared: a slicing takes hundreds of cuts.
    void Reset(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2) {
            size *= 2;
        }
        if (m_Slots.size() < size) {
            m_Slots.assign(size, Slot{});
            m_Mask = size - 1;
            m_Stamp = 0;
        }
        if (++m_Stamp == 0) {
            std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
            m_Stamp = 1;
        }
    }

    static Cell CellOf(const Vector3& p)
    {
        Cell cell{};
        for (int axis = 0; axis < 3; ++axis) {
            // Far-off coordinates all share the outermost cell; they are compared by distance afterwards anyway.
            const double scaled = std::clamp(static_cast<double>(p[axis]) / (2.0 * kRimDistance), -1e15, 1e15);
            const double index = std::floor(scaled);
            cell.index[axis] = static_cast<int64_t>(index);
            cell.toward[axis] = scaled - index < 0.5 ? -1 : 1;
        }
        return cell;
    }

    template <typename Near>
    bool AnyNear(const Cell& cell, Near&& near) const
    {
        for (int corner = 0; corner < 8; ++corner) {
            const int64_t x = cell.index[0] + ((corner & 1) ? cell.toward[0] : 0);
            const int64_t y = cell.index[1] + ((corner & 2) ? cell.toward[1] : 0);
            const int64_t z = cell.index[2] + ((corner & 4) ? cell.toward[2] : 0);
            for (std::size_t slot = Hash(x, y, z) & m_Mask; m_Slots[slot].stamp == m_Stamp;
                 slot = (slot + 1) & m_Mask) {
                const Slot& s = m_Slots[slot];
                if (s.x == x && s.y == y && s.z == z && near(s.point)) {
                    return true;
                }
            }
        }
        return false;
    }

    void Insert(const Cell& cell, uint32_t point)
    {
        std::size_t slot = Hash(cell.index[0], cell.index[1], cell.index[2]) & m_Mask;
        while (m_Slots[slot].stamp == m_Stamp) {
            slot = (slot + 1) & m_Mask;
        }
        m_Slots[slot] = Slot{cell.index[0], cell.index[1], cell.index[2], point, m_Stamp};
    }

private:
    struct Slot {
        int64_t x = 0;
        int64_t y = 0;
        int64_t z = 0;
        uint32_t point = 0;
        uint32_t stamp = 0; ///< in use when it is the grid's stamp
    };

    static std::size_t Hash(int64_t x, int64_t y, int64_t z)
    {
        const uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                           static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                           static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    std::vector<Slot> m_Slots;
    std::size_t m_Mask = 0;
    uint32_t m_Stamp = 0;
};

/// The rim points taken so far, asked whether a point lies within the merge distance of one. Most rims have a few
/// dozen points: those are compared with every point, eight at a time from the newest (a point's near twins are
/// listed close together), which costs less than the grid's eight cell probes; a rim that grows past kScanLimit
/// moves into the grid, so long rims stay linear.
class RimSearch {
public:
    void Reset(std::size_t expected)
    {
        m_Count = 0;
        m_Expected = expected;
        m_Gridded = false;
        m_X.clear();
        m_Y.clear();
        m_Z.clear();
    }

    bool AnyNear(const Vector3& p) const
    {
        if (m_Gridded) {
            return m_Grid.AnyNear(RimGrid::CellOf(p), [&](uint32_t point) { return Near(point, p); });
        }
        for (std::size_t block = m_X.size() / kBlock; block-- > 0;) {
            const float* x = m_X.data() + block * kBlock;
            const float* y = m_Y.data() + block * kBlock;
            const float* z = m_Z.data() + block * kBlock;
            // The same sums as LengthSquared, without a branch per point so they are worked out side by side.
            int hits = 0;
            for (std::size_t k = 0; k < kBlock; ++k) {
                const float dx = x[k] - p.x;
                const float dy = y[k] - p.y;
                const float dz = z[k] - p.z;
                hits |= dx * dx + dy * dy + dz * dz < kRimMergeDistanceSquared ? 1 : 0;
            }
            if (hits != 0) {
                return true;
            }
        }
        return false;
    }

    void Add(const Vector3& p)
    {
        if (m_Count % kBlock == 0) {
            // Unused places hold NaN, which is near nothing.
            constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
            m_X.resize(m_X.size() + kBlock, kNone);
            m_Y.resize(m_Y.size() + kBlock, kNone);
            m_Z.resize(m_Z.size() + kBlock, kNone);
        }
        m_X[m_Count] = p.x;
        m_Y[m_Count] = p.y;
        m_Z[m_Count] = p.z;
        ++m_Count;
        if (m_Gridded) {
            m_Grid.Insert(RimGrid::CellOf(p), static_cast<uint32_t>(m_Count - 1));
        } else if (m_Count > kScanLimit) {
            m_Grid.Reset(m_Expected);
            for (std::size_t k = 0; k < m_Count; ++k) {
                m_Grid.Insert(RimGrid::CellOf({m_X[k], m_Y[k], m_Z[k]}), static_cast<uint32_t>(k));
            }
            m_Gridded = true;
        }
    }

private:
    static constexpr std::size_t kBlock = 8;
    static constexpr std::size_t kScanLimit = 128;

    bool Near(uint32_t point, const Vector3& p) const
    {
        return (Vector3{m_X[point], m_Y[point], m_Z[point]} - p).LengthSquared() < kRimMergeDistanceSquared;
    }

    std::vector<float> m_X; ///< coordinates in blocks of kBlock
    std::vector<float> m_Y;
    std::vector<float> m_Z;
    std::size_t m_Count = 0;
    std::size_t m_Expected = 0;
    bool m_Gridded = false;
    RimGrid m_Grid;
};

/// Reused by every cut of one SliceMesh call.
struct CapScratch {
    std::vector<Vector3> candidates;
    std::vector<Vector3> rim;
    std::vector<Math::Vector2> plane;               ///< a rim point's coordinates in the cap's plane
    std::vector<float> keys;                        ///< a rim point's pseudo-angle
    std::vector<std::pair<float, uint32_t>> angles; ///< a rim point's angle and its place among the rim points
    std::vector<uint32_t> order;
    std::vector<std::pair<Vector3, Math::Vector2>> points; ///< the cap's centre, then its rim in angle order
    RimSearch search;
};

/// A cap's vertex: its normal points into the piece.
Vertex CapVertex(const Vector3& position, const Vector3& n, const Math::Vector2& uv)
{
    Vertex vertex;
    vertex.position = position;
    vertex.normal = n;
    vertex.uv = uv;
    vertex.color = {0.5f, 0.5f, 0.5f, 1.0f};
    vertex.tangent = {0.0f, 0.0f, 0.0f, 1.0f};
    return vertex;
}

/// The rim's order by the angle atan2 gives each point's plane coordinates, places breaking ties, found without
/// atan2: the points sorted by a pseudo-angle that grows with the angle, and the order taken when each point lies
/// clearly past the one before it, so far beyond atan2's error in float that atan2 could neither tie nor swap them.
/// False when two neighbours are too close to tell, or a point lies on or near the axis the angle turns about; the
/// angles must then be worked out.
bool OrderWithoutAngles(const std::vector<Math::Vector2>& plane, std::vector<float>& keys,
                        std::vector<std::pair<float, uint32_t>>& sorted, std::vector<uint32_t>& order)
{
    // Neighbours whose angles differ by less than this (in its sine) are too close; atan2's error in float is
    // below 1e-6.
    constexpr double kClearSquared = 1e-10;
    // Up to this many points, a point's place is the count of keys below its own, eight compared at a time: no
    // branch to mispredict, where a sort of a few dozen keys mispredicts about every other comparison.
    constexpr std::size_t kCountedLimit = 64;
    constexpr std::size_t kBlock = 8;
    const std::size_t count = plane.size();
    const std::size_t padded = (count + kBlock - 1) / kBlock * kBlock;
    // The places past the points hold a key above every other.
    keys.assign(padded, std::numeric_limits<float>::infinity());
    for (std::size_t k = 0; k < count; ++k) {
        const float x = plane[k].x;
        const float y = plane[k].y;
        if (!std::isfinite(x) || !std::isfinite(y) || y == 0.0f) {
            return false;
        }
        // 0 to 2 over the upper half, -2 to 0 over the lower.
        const float r = std::fabs(x) + std::fabs(y);
        keys[k] = y > 0.0f ? 1.0f - x / r : x / r - 1.0f;
    }
    if (count <= kCountedLimit) {
        constexpr uint32_t kEmpty = ~0u;
        std::fill(order.begin(), order.end(), kEmpty);
        for (std::size_t k = 0; k < count; ++k) {
            const float key = keys[k];
            uint32_t below[kBlock] = {};
            for (std::size_t block = 0; block < padded; block += kBlock) {
                for (std::size_t i = 0; i < kBlock; ++i) {
                    below[i] += keys[block + i] < key ? 1u : 0u;
                }
            }
            uint32_t place = 0;
            for (const uint32_t b : below) {
                place += b;
            }
            // Two equal keys take one place: such neighbours are too close anyway.
            if (order[place] != kEmpty) {
                return false;
            }
            order[place] = static_cast<uint32_t>(k);
        }
    } else {
        sorted.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            sorted[k] = {keys[k], static_cast<uint32_t>(k)};
        }
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < count; ++k) {
            order[k] = sorted[k].second;
        }
    }
    for (std::size_t k = 1; k < count; ++k) {
        const double ax = plane[order[k - 1]].x;
        const double ay = plane[order[k - 1]].y;
        const double bx = plane[order[k]].x;
        const double by = plane[order[k]].y;
        const double aa = ax * ax + ay * ay;
        const double bb = bx * bx + by * by;
        if ((ay > 0.0) == (by > 0.0)) {
            // In one half the angles differ by less than half a turn: the sine of the difference tells their order.
            const double cross = ax * by - ay * bx;
            if (!(cross > 0.0) || cross * cross <= kClearSquared * aa * bb) {
                return false;
            }
        } else if (ay > 0.0 || ay * ay <= kClearSquared * aa || by * by <= kClearSquared * bb) {
            // From the lower half to the upper, each clear of the axis.
            return false;
        }
    }
    return true;
}

/// The cap of the cut from scratch.candidates (the positions, in vertex order, that lie within kRimDistance of the
/// plane) into scratch.points with their uvs; false when there is none.
bool BuildCap(CapScratch& scratch, const Vector3& n)
{
    if (scratch.candidates.size() < 3) {
        return false;
    }
    scratch.rim.clear();
    scratch.search.Reset(scratch.candidates.size());
    for (const Vector3& p : scratch.candidates) {
        // Neighbouring triangles cut their shared edge at nearly one point, listed one after the other: so close
        // to the last point taken, the search would find that point too.
        if (!scratch.rim.empty() && (scratch.rim.back() - p).LengthSquared() < kRimSameDistanceSquared) {
            continue;
        }
        if (!scratch.search.AnyNear(p)) {
            scratch.search.Add(p);
            scratch.rim.push_back(p);
        }
    }
    const std::size_t count = scratch.rim.size();
    if (count < 3) {
        return false;
    }

    Vector3 centre;
    for (const Vector3& p : scratch.rim) {
        centre += p;
    }
    centre /= static_cast<float>(count);
    const Vector3 ref = std::fabs(n.y) < 0.9f ? Vector3{0.0f, 1.0f, 0.0f} : Vector3{1.0f, 0.0f, 0.0f};
    Vector3 u = ref - n * ref.Dot(n);
    if (const float length = u.Length(); length > 1e-6f) {
        u /= length;
    }
    const Vector3 w = n.Cross(u);

    scratch.plane.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Vector3 d = scratch.rim[k] - centre;
        scratch.plane[k] = {d.Dot(u), d.Dot(w)};
    }
    scratch.order.resize(count);
    if (!OrderWithoutAngles(scratch.plane, scratch.keys, scratch.angles, scratch.order)) {
        scratch.angles.resize(count);
        bool ordered = true;
        for (std::size_t k = 0; k < count; ++k) {
            const float angle = std::atan2(scratch.plane[k].y, scratch.plane[k].x);
            scratch.angles[k] = {angle, static_cast<uint32_t>(k)};
            ordered = ordered && !std::isnan(angle);
        }
        if (ordered) {
            // The place breaks ties, so this is the stable order without the stable sort's buffer.
            std::sort(scratch.angles.begin(), scratch.angles.end());
            for (std::size_t k = 0; k < count; ++k) {
                scratch.order[k] = scratch.angles[k].second;
            }
        } else {
            std::iota(scratch.order.begin(), scratch.order.end(), 0u);
            std::stable_sort(scratch.order.begin(), scratch.order.end(),
                             [&](uint32_t a, uint32_t b) { return scratch.angles[a].first < scratch.angles[b].first; });
        }
    }

    scratch.points.clear();
    scratch.points.emplace_back(centre, Math::Vector2{0.5f, 0.5f});
    for (const uint32_t k : scratch.order) {
        scratch.points.emplace_back(scratch.rim[k], scratch.plane[k]);
    }
    return true;
}

/// The cap's fan about its centre, whose vertex is centreIndex and whose rim vertices follow it.
void AppendFan(uint32_t centreIndex, uint32_t rimCount, std::vector<uint32_t>& indices)
{
    for (uint32_t k = 0; k < rimCount; ++k) {
        indices.push_back(centreIndex);
        indices.push_back(centreIndex + 1 + k);
        indices.push_back(centreIndex + 1 + (k + 1) % rimCount);
    }
}

/// Caps the cut from scratch.candidates.
void CapFromCandidates(CapScratch& scratch, std::vector<Vertex>& vertices, const Vector3& n,
                       std::vector<uint32_t>& indices)
{
    if (!BuildCap(scratch, n)) {
        return;
    }
    const auto centreIndex = static_cast<uint32_t>(vertices.size());
    for (const auto& [position, uv] : scratch.points) {
        vertices.push_back(CapVertex(position, n, uv));
    }
    AppendFan(centreIndex, static_cast<uint32_t>(scratch.points.size() - 1), indices);
}

void CapCutWith(CapScratch& scratch, std::vector<Vertex>& vertices, const Vector3& n, float offset,
                std::vector<uint32_t>& indices)
{
    scratch.candidates.clear();
    for (const Vertex& vertex : vertices) {
        if (std::fabs(n.Dot(vertex.position) + offset) < kRimDistance) {
            scratch.candidates.push_back(vertex.position);
        }
    }
    CapFromCandidates(scratch, vertices, n, indices);
}

/// ClipByPlane that, when rim is given, also lists the kept positions within kRimDistance of the plane in vertex
/// order, as CapCutWith would find them, from the distances the clip computes anyway.
void Clip(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, const Vector3& normal,
          float offset, std::vector<Vertex>& outVertices, std::vector<uint32_t>& outIndices, std::vector<Vector3>* rim)
{
    outVertices.clear();
    outIndices.clear();
    if (rim != nullptr) {
        rim->clear();
    }
    const auto keep = [&](const Vertex& vertex, float distance) {
        outVertices.push_back(vertex);
        if (rim != nullptr && std::fabs(distance) < kRimDistance) {
            rim->push_back(vertex.position);
        }
    };
    const std::size_t vertexCount = vertices.size();
    const std::size_t whole = indices.size() - indices.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        const uint32_t a = indices[i];
        const uint32_t b = indices[i + 1];
        const uint32_t c = indices[i + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            continue;
        }
        const Vertex* corners[3] = {&vertices[a], &vertices[b], &vertices[c]};
        float distance[3];
        bool inside[3];
        int insideCount = 0;
        for (int k = 0; k < 3; ++k) {
            distance[k] = normal.Dot(corners[k]->position) + offset;
            inside[k] = distance[k] >= 0.0f;
            insideCount += inside[k] ? 1 : 0;
        }
        if (insideCount == 0) {
            continue;
        }
        const auto base = static_cast<uint32_t>(outVertices.size());
        if (insideCount == 3) {
            for (int k = 0; k < 3; ++k) {
                keep(*corners[k], distance[k]);
            }
            outIndices.push_back(base);
            outIndices.push_back(base + 1);
            outIndices.push_back(base + 2);
            continue;
        }
        uint32_t count = 0;
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3;
            if (inside[k]) {
                keep(*corners[k], distance[k]);
                ++count;
            }
            if (inside[k] != inside[next]) {
                const float t = distance[k] / (distance[k] - distance[next]);
                const Vertex cut = InterpolateVertex(*corners[k], *corners[next], t);
                keep(cut, normal.Dot(cut.position) + offset);
                ++count;
            }
        }
        for (uint32_t k = 1; k + 1 < count; ++k) {
            outIndices.push_back(base);
            outIndices.push_back(base + k);
            outIndices.push_back(base + k + 1);
        }
    }
}

/// Indices whose storage only grows: a clip writes through a pointer without a size check per index.
struct IndexList {
    std::vector<uint32_t> storage;
    std::size_t size = 0;

    /// Room for more after the current size; gives where the next index goes.
    uint32_t* Room(std::size_t more)
    {
        if (storage.size() < size + more) {
            storage.resize(std::max(size + more, storage.size() * 2));
        }
        return storage.data() + size;
    }
    const uint32_t* begin() const { return storage.data(); }
    const uint32_t* end() const { return storage.data() + size; }
};

/// The points a piece is cut from: the mesh's vertices, then the cut points and cap points its planes add. The
/// clips read only positions; a point's other attributes are made when the piece's last plane keeps it, as most
/// are cut away again first.
class PiecePool {
public:
    /// Starts a call on mesh, which must outlive it.
    void Reset(const std::vector<Vertex>& mesh)
    {
        m_Mesh = &mesh;
        m_MeshSize = mesh.size();
        m_Size = mesh.size();
        Reserve(0);
        for (std::size_t k = 0; k < mesh.size(); ++k) {
            m_Positions[k] = mesh[k].position;
        }
        Truncate();
    }

    /// Back to the mesh's points alone, for the next piece.
    void Truncate()
    {
        m_Size = m_MeshSize;
        m_CapNormals.clear();
        if (++m_Stamp == 0) {
            std::fill(m_MadeStamp.begin(), m_MadeStamp.end(), 0u);
            m_Stamp = 1;
        }
    }

    /// Room for more points; AddCut and AddCap need it.
    void Reserve(std::size_t more)
    {
        if (m_Positions.size() < m_Size + more) {
            const std::size_t size = std::max(m_Size + more, m_Positions.size() * 2);
            m_Positions.resize(size);
            m_Recipes.resize(size);
        }
    }

    const Vector3& Position(uint32_t k) const { return m_Positions[k]; }
    std::size_t Size() const { return m_Size; }

    /// The point at t along from → to.
    uint32_t AddCut(uint32_t from, uint32_t to, float t)
    {
        const Vector3 a = m_Positions[from];
        const Vector3 b = m_Positions[to];
        m_Positions[m_Size] = a + (b - a) * t;
        m_Recipes[m_Size] = {from, to, t, {}};
        return static_cast<uint32_t>(m_Size++);
    }

    /// The points of scratch.points as one cap of normal n; gives the centre's index.
    uint32_t AddCap(const CapScratch& scratch, const Vector3& n)
    {
        Reserve(scratch.points.size());
        const auto centre = static_cast<uint32_t>(m_Size);
        const auto cap = static_cast<uint32_t>(m_CapNormals.size());
        m_CapNormals.push_back(n);
        for (const auto& [position, uv] : scratch.points) {
            m_Positions[m_Size] = position;
            m_Recipes[m_Size] = {kCapPoint, cap, 0.0f, uv};
            ++m_Size;
        }
        return centre;
    }

    /// Room for the attributes of every point made so far; Made needs it.
    void PrepareVertices()
    {
        if (m_Made.size() < m_Size) {
            m_Made.resize(std::max(m_Size, m_Made.size() * 2));
            m_MadeStamp.resize(m_Made.size(), 0u);
        }
    }

    /// Point k with all its attributes.
    const Vertex& Made(uint32_t k)
    {
        if (k < m_MeshSize) {
            return (*m_Mesh)[k];
        }
        return m_MadeStamp[k] == m_Stamp ? m_Made[k] : Make(k);
    }

private:
    /// Works point k's attributes out from its recipe, and those of the points it is cut between first; apart from
    /// Made, whose every call needs only its first checks.
    const Vertex& Make(uint32_t k)
    {
        const Recipe& recipe = m_Recipes[k];
        if (recipe.from == kCapPoint) {
            m_Made[k] = CapVertex(m_Positions[k], m_CapNormals[recipe.to], recipe.uv);
        } else {
            const Vertex& from = Made(recipe.from);
            m_Made[k] = InterpolateVertex(from, Made(recipe.to), recipe.t);
            // The clips measured the position made when the point was cut.
            m_Made[k].position = m_Positions[k];
        }
        m_MadeStamp[k] = m_Stamp;
        return m_Made[k];
    }

    static constexpr uint32_t kCapPoint = ~0u;

    /// A cut point: t along from → to; a cap point: from kCapPoint, to its cap, and its uv.
    struct Recipe {
        uint32_t from = 0;
        uint32_t to = 0;
        float t = 0.0f;
        Math::Vector2 uv;
    };

    const std::vector<Vertex>* m_Mesh = nullptr;
    std::size_t m_MeshSize = 0;
    std::size_t m_Size = 0; ///< points in use; the storage below only grows
    std::vector<Vector3> m_Positions;
    std::vector<Recipe> m_Recipes; ///< the mesh's entries are unused
    std::vector<Vector3> m_CapNormals;
    std::vector<Vertex> m_Made; ///< kept across pieces and calls; an entry holds when its stamp is current
    std::vector<uint32_t> m_MadeStamp;
    uint32_t m_Stamp = 0;
};

/// A box around a piece's points.
struct PieceBox {
    Vector3 low;
    Vector3 high;

    void Add(const Vector3& p)
    {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
};

/// Where a box's points lie against the plane n · p + offset >= 0, as far as a clip's own (float) distances can
/// tell: the margin is far above their error and the bound's own.
enum class BoxSide : uint8_t {
    Inside,  ///< every point is kept, none within kRimDistance: the triangles are kept whole and add no rim
    Outside, ///< every point is cut away
    Across,
};

BoxSide SideOf(const PieceBox& box, const Vector3& n, float offset)
{
    // In float, as the clips: the bound's own rounding (a few parts in 10^7 of the scale) takes the first half of
    // the margin, so the second still stands above the clip's error as the margin of 1e-5 did in double.
    float nearest = offset;
    float farthest = offset;
    float scale = std::fabs(offset);
    const float normal[3] = {n.x, n.y, n.z};
    const float low[3] = {box.low.x, box.low.y, box.low.z};
    const float high[3] = {box.high.x, box.high.y, box.high.z};
    for (int axis = 0; axis < 3; ++axis) {
        const float atLow = normal[axis] * low[axis];
        const float atHigh = normal[axis] * high[axis];
        nearest += std::min(atLow, atHigh);
        farthest += std::max(atLow, atHigh);
        scale += std::max(std::fabs(atLow), std::fabs(atHigh));
    }
    const float margin = 2e-5f * scale;
    if (nearest > kRimDistance + margin) {
        return BoxSide::Inside;
    }
    return farthest < -margin ? BoxSide::Outside : BoxSide::Across;
}

/// A run of a piece's triangles with a box around their corners: a plane that leaves the box whole keeps the run
/// as it is, one that misses it drops it, so only the runs it crosses are clipped triangle by triangle.
struct TriangleRun {
    std::size_t first = 0; ///< into the piece's indices
    std::size_t count = 0; ///< indices
    PieceBox box;
};

/// The mesh's runs: triangles in mesh order lie near each other, so short runs have small boxes.
constexpr std::size_t kRunTriangles = 8;

/// Where a plane leaves each of a piece's runs, and how many triangles lie in the runs it keeps whole and in those
/// it crosses.
struct RunSides {
    std::vector<BoxSide> sides; ///< one per run
    std::size_t wholeTriangles = 0;
    std::size_t crossedTriangles = 0;
    std::size_t droppedRuns = 0;

    void Find(const std::vector<TriangleRun>& runs, const Vector3& normal, float offset)
    {
        sides.resize(runs.size());
        wholeTriangles = 0;
        crossedTriangles = 0;
        droppedRuns = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            sides[r] = SideOf(runs[r].box, normal, offset);
            if (sides[r] == BoxSide::Inside) {
                wholeTriangles += runs[r].count / 3;
            } else if (sides[r] == BoxSide::Across) {
                crossedTriangles += runs[r].count / 3;
            } else {
                ++droppedRuns;
            }
        }
    }

    /// The plane keeps every triangle as it is: it cuts nothing and leaves no rim to cap.
    bool KeepsAll() const { return wholeTriangles != 0 && crossedTriangles == 0 && droppedRuns == 0; }
};

/// One plane of a piece on the pool: keeps the side n · p + offset >= 0, runs as sides found them. Writes each kept
/// triangle's polygon (its three corners, or 3 or 4 corners with cut points added to the pool) after the end of
/// polygons, with its corner count in counts when counts is given, else as its fan's triangles; its runs to
/// outRuns; and lists in rim the kept positions within kRimDistance of the plane in the order the vertex-copying
/// Clip lists them. With counts (the piece's last plane) every kept polygon is written, in order; without, a run
/// the plane keeps whole is passed on as it stands, so polygons may be indices itself. Gives the number of
/// polygons.
std::size_t ClipPool(PiecePool& pool, const IndexList& indices, const std::vector<TriangleRun>& runs,
                     const RunSides& sides, const Vector3& normal, float offset, IndexList& polygons,
                     std::vector<TriangleRun>& outRuns, std::vector<uint8_t>* counts, std::vector<Vector3>& rim)
{
    rim.clear();
    outRuns.clear();
    if (counts != nullptr) {
        counts->clear();
    }
    pool.Reserve(sides.crossedTriangles * 2);
    // Two triangles of three, or one polygon of four, at most per crossed triangle. Taken before any input is read:
    // the room may move the input when it is the same list.
    uint32_t* out = polygons.Room(sides.crossedTriangles * 6 + (counts != nullptr ? sides.wholeTriangles * 3 : 0));
    uint32_t* const first = out;
    std::size_t made = 0;
    constexpr float kFar = std::numeric_limits<float>::max();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const TriangleRun& run = runs[r];
        const BoxSide side = sides.sides[r];
        if (side == BoxSide::Outside) {
            continue;
        }
        const uint32_t* in = indices.begin() + run.first;
        if (side == BoxSide::Inside) {
            made += run.count / 3;
            if (counts == nullptr) {
                outRuns.push_back(run);
                continue;
            }
            const auto runStart = static_cast<std::size_t>(out - first);
            out = std::copy_n(in, run.count, out);
            counts->insert(counts->end(), run.count / 3, uint8_t{3});
            outRuns.push_back({polygons.size + runStart, run.count, run.box});
            continue;
        }
        // What the plane keeps of the run becomes runs of its own, each with its own box.
        std::size_t runFrom = static_cast<std::size_t>(out - first);
        PieceBox box{{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}};
        const auto closeRun = [&]() {
            const auto runTo = static_cast<std::size_t>(out - first);
            if (runTo > runFrom) {
                outRuns.push_back({polygons.size + runFrom, runTo - runFrom, box});
            }
            runFrom = runTo;
            box = {{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}};
        };
        const auto keep = [&](uint32_t point, float distance) {
            const Vector3& position = pool.Position(point);
            if (std::fabs(distance) < kRimDistance) {
                rim.push_back(position);
            }
            box.Add(position);
        };
        for (std::size_t i = 0; i < run.count; i += 3, in += 3) {
            if (static_cast<std::size_t>(out - first) - runFrom >= kRunTriangles * 3) {
                closeRun();
            }
            const uint32_t corners[3] = {in[0], in[1], in[2]};
            const float distance[3] = {normal.Dot(pool.Position(corners[0])) + offset,
                                       normal.Dot(pool.Position(corners[1])) + offset,
                                       normal.Dot(pool.Position(corners[2])) + offset};
            const bool inside[3] = {distance[0] >= 0.0f, distance[1] >= 0.0f, distance[2] >= 0.0f};
            const int insideCount = (inside[0] ? 1 : 0) + (inside[1] ? 1 : 0) + (inside[2] ? 1 : 0);
            if (insideCount == 0) {
                continue;
            }
            ++made;
            if (insideCount == 3) {
                for (int k = 0; k < 3; ++k) {
                    keep(corners[k], distance[k]);
                    *out++ = corners[k];
                }
                if (counts != nullptr) {
                    counts->push_back(3);
                }
                continue;
            }
            uint32_t polygon[4];
            uint32_t count = 0;
            for (int k = 0; k < 3; ++k) {
                const int next = (k + 1) % 3;
                if (inside[k]) {
                    keep(corners[k], distance[k]);
                    polygon[count++] = corners[k];
                }
                if (inside[k] != inside[next]) {
                    const float t = distance[k] / (distance[k] - distance[next]);
                    const uint32_t cut = pool.AddCut(corners[k], corners[next], t);
                    keep(cut, normal.Dot(pool.Position(cut)) + offset);
                    polygon[count++] = cut;
                }
            }
            if (counts != nullptr) {
                // The last plane keeps polygons whole: their triangles share the polygon's vertices.
                out = std::copy_n(polygon, count, out);
                counts->push_back(static_cast<uint8_t>(count));
            } else {
                for (uint32_t k = 1; k + 1 < count; ++k) {
                    *out++ = polygon[0];
                    *out++ = polygon[k];
                    *out++ = polygon[k + 1];
                }
            }
        }
        closeRun();
    }
    polygons.size += static_cast<std::size_t>(out - first);
    return made;
}

/// The piece's last plane into piece: each kept polygon gets its own vertices, fanned, as the vertex-copying Clip
/// gives them, then the cap. False when nothing is kept.
bool ClipLast(PiecePool& pool, const IndexList& indices, const std::vector<TriangleRun>& runs, const Vector3& normal,
              float offset, CapScratch& scratch, RunSides& sides, IndexList& polygons,
              std::vector<TriangleRun>& outRuns, std::vector<uint8_t>& counts, SlicedPiece& piece)
{
    polygons.size = 0;
    sides.Find(runs, normal, offset);
    if (ClipPool(pool, indices, runs, sides, normal, offset, polygons, outRuns, &counts, scratch.candidates) == 0) {
        return false;
    }
    const bool capped = BuildCap(scratch, normal);
    std::size_t triangles = 0;
    for (const uint8_t count : counts) {
        triangles += count - 2u;
    }
    const std::size_t capPoints = capped ? scratch.points.size() : 0;
    // Sized once: the piece is the call's result and keeps its storage.
    piece.vertices.reserve(polygons.size + capPoints);
    piece.indices.reserve((triangles + (capped ? capPoints - 1 : 0)) * 3);
    pool.PrepareVertices();
    const uint32_t* corner = polygons.begin();
    for (const uint8_t count : counts) {
        const auto base = static_cast<uint32_t>(piece.vertices.size());
        for (uint32_t k = 0; k < count; ++k) {
            piece.vertices.push_back(pool.Made(*corner++));
        }
        for (uint32_t k = 1; k + 1 < count; ++k) {
            piece.indices.push_back(base);
            piece.indices.push_back(base + k);
            piece.indices.push_back(base + k + 1);
        }
    }
    if (capped) {
        const auto centreIndex = static_cast<uint32_t>(piece.vertices.size());
        for (const auto& [position, uv] : scratch.points) {
            piece.vertices.push_back(CapVertex(position, normal, uv));
        }
        AppendFan(centreIndex, static_cast<uint32_t>(capPoints - 1), piece.indices);
    }
    return true;
}

/// Closes up the piece's runs that lie past the mesh's own indices once what the planes appended and cut away again
/// outweighs them: where every plane crosses every run (large triangles), each plane would otherwise leave a copy of
/// the whole piece behind. The runs keep their order, so the clips that follow see the same triangles.
void CompactPieceIndices(IndexList& indices, std::size_t meshIndices, std::vector<TriangleRun>& runs, IndexList& spare)
{
    constexpr std::size_t kSlack = std::size_t{1} << 16;
    std::size_t live = 0;
    for (const TriangleRun& run : runs) {
        if (run.first >= meshIndices) {
            live += run.count;
        }
    }
    if (indices.size - meshIndices <= 4 * live + kSlack) {
        return;
    }
    spare.size = 0;
    uint32_t* const first = spare.Room(live);
    uint32_t* out = first;
    for (TriangleRun& run : runs) {
        if (run.first >= meshIndices) {
            const uint32_t* in = indices.begin() + run.first;
            run.first = meshIndices + static_cast<std::size_t>(out - first);
            out = std::copy_n(in, run.count, out);
        }
    }
    std::copy(first, out, indices.storage.data() + meshIndices);
    indices.size = meshIndices + live;
}

/// The complete triangles whose corners all name a vertex; the rest cannot be cut.
std::vector<uint32_t> UsableTriangles(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices)
{
    std::vector<uint32_t> kept;
    kept.reserve(indices.size());
    const std::size_t whole = indices.size() - indices.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        if (indices[i] < vertices.size() && indices[i + 1] < vertices.size() && indices[i + 2] < vertices.size()) {
            kept.insert(kept.end(), indices.begin() + static_cast<std::ptrdiff_t>(i),
                        indices.begin() + static_cast<std::ptrdiff_t>(i + 3));
        }
    }
    return kept;
}

} // namespace

std::vector<SlicedPiece> SliceMesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                                   const SliceParams& params)
{
    if (vertices.empty() || indices.empty() || params.pieceCount < 2) {
        return {};
    }
    Vector3 boxMin = vertices.front().position;
    Vector3 boxMax = boxMin;
    for (const Vertex& vertex : vertices) {
        if (!Math::IsFinite(vertex.position)) {
            return {};
        }
        for (int axis = 0; axis < 3; ++axis) {
            boxMin[axis] = std::min(boxMin[axis], vertex.position[axis]);
            boxMax[axis] = std::max(boxMax[axis], vertex.position[axis]);
        }
    }
    // No piece can be larger than the box, so a flat box keeps none of them.
    const Vector3 extent = boxMax - boxMin;
    if (!(0.5f * extent.x * extent.y * extent.z > 1e-6f)) {
        return {};
    }

    const uint32_t siteCount = std::min(params.pieceCount, kMaxSliceSites);
    std::vector<Vector3> sites(siteCount);
    uint32_t s = params.seed;
    for (Vector3& site : sites) {
        for (int axis = 0; axis < 3; ++axis) {
            s = s * 1664525u + 1013904223u;
            site[axis] = boxMin[axis] + (static_cast<float>(s & 0xFFFFu) * 1.52587890625e-5f) * extent[axis];
        }
        if (params.impactBias > 0.0f) {
            site = params.impactPoint * params.impactBias + site * (1.0f - params.impactBias);
            for (int axis = 0; axis < 3; ++axis) {
                site[axis] = std::clamp(site[axis], boxMin[axis], boxMax[axis]);
            }
        }
    }

    const std::vector<uint32_t> startIndices = UsableTriangles(vertices, indices);
    if (startIndices.empty()) {
        return {};
    }
    // Kept across calls: fresh buffers of this size cost more in page faults than the clipping itself.
    thread_local PiecePool pool;
    // The mesh's triangles, then each plane's kept parts of the runs it crosses and its cap, appended: a run a plane
    // keeps whole stays where it is.
    thread_local IndexList pieceIndices;
    // The last plane's polygons; before it, the room the piece's indices are closed up through.
    thread_local IndexList lastPolygons;
    thread_local std::vector<TriangleRun> pieceRuns[3];
    thread_local RunSides sides;
    thread_local std::vector<uint8_t> lastCounts;
    thread_local CapScratch scratch;
    thread_local std::vector<std::pair<Vector3, float>> planes;
    // The pool starts as the mesh, so the usable triangles index it as they stand.
    pool.Reset(vertices);
    std::vector<TriangleRun>& startRuns = pieceRuns[2];
    pieceIndices.size = 0;
    std::copy(startIndices.begin(), startIndices.end(), pieceIndices.Room(startIndices.size()));
    pieceIndices.size = startIndices.size();
    startRuns.clear();
    for (std::size_t i = 0; i < startIndices.size(); i += kRunTriangles * 3) {
        TriangleRun run;
        run.first = i;
        run.count = std::min(kRunTriangles * 3, startIndices.size() - i);
        run.box = {pool.Position(startIndices[i]), pool.Position(startIndices[i])};
        for (std::size_t k = i; k < i + run.count; ++k) {
            run.box.Add(pool.Position(startIndices[k]));
        }
        startRuns.push_back(run);
    }
    std::vector<SlicedPiece> pieces;
    for (uint32_t j = 0; j < siteCount; ++j) {
        planes.clear();
        for (uint32_t i = 0; i < siteCount; ++i) {
            if (i == j) {
                continue;
            }
            const Vector3 diff = sites[j] - sites[i];
            const float length = diff.Length();
            if (length < 1e-8f) {
                continue;
            }
            const Vector3 n = diff / length;
            planes.emplace_back(n, -n.Dot((sites[j] + sites[i]) * 0.5f));
        }
        SlicedPiece piece;
        if (planes.empty()) {
            piece.vertices = vertices;
            piece.indices = startIndices;
        } else {
            // Every plane but the last keeps indices into the pool; the last gives the piece its own vertices.
            pool.Truncate();
            pieceIndices.size = startIndices.size();
            int current = 2;
            int next = 0;
            bool dropped = false;
            for (std::size_t p = 0; p + 1 < planes.size(); ++p) {
                const auto& [n, offset] = planes[p];
                sides.Find(pieceRuns[current], n, offset);
                if (sides.KeepsAll()) {
                    continue;
                }
                std::vector<TriangleRun>& outRuns = pieceRuns[next];
                if (ClipPool(pool, pieceIndices, pieceRuns[current], sides, n, offset, pieceIndices, outRuns, nullptr,
                             scratch.candidates) == 0) {
                    dropped = true;
                    break;
                }
                if (BuildCap(scratch, n)) {
                    const uint32_t centre = pool.AddCap(scratch, n);
                    const auto rimCount = static_cast<uint32_t>(scratch.points.size() - 1);
                    uint32_t* fan = pieceIndices.Room(std::size_t{rimCount} * 3);
                    const Vector3& centrePosition = scratch.points[0].first;
                    for (uint32_t k = 0; k < rimCount; ++k) {
                        const uint32_t following = (k + 1) % rimCount;
                        *fan++ = centre;
                        *fan++ = centre + 1 + k;
                        *fan++ = centre + 1 + following;
                        // The fan in runs of its own, so a plane through the cap clips only the wedges it crosses.
                        if (k % kRunTriangles == 0) {
                            outRuns.push_back(
                                {pieceIndices.size + std::size_t{k} * 3, 0, {centrePosition, centrePosition}});
                        }
                        TriangleRun& run = outRuns.back();
                        run.count += 3;
                        run.box.Add(scratch.points[k + 1].first);
                        run.box.Add(scratch.points[following + 1].first);
                    }
                    pieceIndices.size += std::size_t{rimCount} * 3;
                }
                CompactPieceIndices(pieceIndices, startIndices.size(), outRuns, lastPolygons);
                current = next;
                next = next == 0 ? 1 : 0;
            }
            const auto& [n, offset] = planes.back();
            if (dropped || !ClipLast(pool, pieceIndices, pieceRuns[current], n, offset, scratch, sides, lastPolygons,
                                     pieceRuns[next], lastCounts, piece)) {
                continue;
            }
        }
        ComputePieceStats(piece);
        if (piece.volume > 1e-6f) {
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

void ClipByPlane(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, const Vector3& normal,
                 float offset, std::vector<Vertex>& outVertices, std::vector<uint32_t>& outIndices)
{
    Clip(vertices, indices, normal, offset, outVertices, outIndices, nullptr);
}

void CapCut(std::vector<Vertex>& vertices, const Vector3& normal, float offset, std::vector<uint32_t>& indices)
{
    CapScratch scratch;
    CapCutWith(scratch, vertices, normal, offset, indices);
}

Vertex InterpolateVertex(const Vertex& a, const Vertex& b, float t)
{
    const auto lerp = [t](float x, float y) { return x + t * (y - x); };
    Vertex v;
    v.position = a.position + (b.position - a.position) * t;
    v.normal = a.normal + (b.normal - a.normal) * t;
    if (const float length = v.normal.Length(); length > 1e-6f) {
        v.normal /= length;
    }
    v.uv = {lerp(a.uv.x, b.uv.x), lerp(a.uv.y, b.uv.y)};
    v.color = {lerp(a.color.x, b.color.x), lerp(a.color.y, b.color.y), lerp(a.color.z, b.color.z),
               lerp(a.color.w, b.color.w)};
    v.tangent = {lerp(a.tangent.x, b.tangent.x), lerp(a.tangent.y, b.tangent.y), lerp(a.tangent.z, b.tangent.z),
                 a.tangent.w};
    v.boneWeights = {lerp(a.boneWeights.x, b.boneWeights.x), lerp(a.boneWeights.y, b.boneWeights.y),
                     lerp(a.boneWeights.z, b.boneWeights.z), lerp(a.boneWeights.w, b.boneWeights.w)};
    const Vertex& nearer = t < 0.5f ? a : b;
    std::copy(std::begin(nearer.boneIndices), std::end(nearer.boneIndices), std::begin(v.boneIndices));
    return v;
}

void ComputePieceStats(SlicedPiece& piece)
{
    if (piece.vertices.empty()) {
        piece.centroid = {};
        piece.boundsMin = {};
        piece.boundsMax = {};
        piece.volume = 0.0f;
        return;
    }
    Vector3 sum;
    Vector3 low = piece.vertices.front().position;
    Vector3 high = low;
    for (const Vertex& vertex : piece.vertices) {
        sum += vertex.position;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], vertex.position[axis]);
            high[axis] = std::max(high[axis], vertex.position[axis]);
        }
    }
    piece.centroid = sum / static_cast<float>(piece.vertices.size());
    piece.boundsMin = low;
    piece.boundsMax = high;
    piece.volume = 0.5f * (high.x - low.x) * (high.y - low.y) * (high.z - low.z);
}

} // namespace Orvek::Simulation::MeshSlicer
