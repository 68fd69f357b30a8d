#include "Simulation/MeshSlicer.h"

#include "Math/Finite.h"
#include <algorithm>
#include <cmath>
#include <numeric>

namespace Orvek::Simulation::MeshSlicer {

namespace {

using ECS::Vertex;
using Math::Vector3;

constexpr float kRimDistance = 0.01f;
constexpr float kRimMergeDistanceSquared = 1e-4f;

/// Rim points already taken, bucketed in cells twice as wide as the merge distance: a point's near neighbours lie
/// in its own cell or, per axis, the one on the side of the cell's half it is in, so eight cells are searched and
/// the search stays linear in the rim's size.
class RimGrid {
public:
    struct Cell {
        int64_t index[3];
        int64_t toward[3]; ///< -1 or +1: the neighbour that may hold near points
    };

    void Reset(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2) {
            size *= 2;
        }
        m_Slots.assign(size, Slot{});
        m_Mask = size - 1;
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
            for (std::size_t slot = Hash(x, y, z) & m_Mask; m_Slots[slot].used; slot = (slot + 1) & m_Mask) {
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
        while (m_Slots[slot].used) {
            slot = (slot + 1) & m_Mask;
        }
        m_Slots[slot] = Slot{cell.index[0], cell.index[1], cell.index[2], point, true};
    }

private:
    struct Slot {
        int64_t x = 0;
        int64_t y = 0;
        int64_t z = 0;
        uint32_t point = 0;
        bool used = false;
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
};

/// Reused by every cut of one SliceMesh call.
struct CapScratch {
    std::vector<Vector3> candidates;
    std::vector<Vector3> rim;
    std::vector<float> angles;
    std::vector<uint32_t> order;
    RimGrid grid;
};

/// Caps the cut from scratch.candidates: the positions, in vertex order, that lie within kRimDistance of the plane.
void CapFromCandidates(CapScratch& scratch, std::vector<Vertex>& vertices, const Vector3& n,
                       std::vector<uint32_t>& indices)
{
    if (scratch.candidates.size() < 3) {
        return;
    }
    scratch.rim.clear();
    scratch.grid.Reset(scratch.candidates.size());
    for (const Vector3& p : scratch.candidates) {
        const RimGrid::Cell cell = RimGrid::CellOf(p);
        const bool taken = scratch.grid.AnyNear(
            cell, [&](uint32_t point) { return (scratch.rim[point] - p).LengthSquared() < kRimMergeDistanceSquared; });
        if (!taken) {
            scratch.grid.Insert(cell, static_cast<uint32_t>(scratch.rim.size()));
            scratch.rim.push_back(p);
        }
    }
    const std::size_t count = scratch.rim.size();
    if (count < 3) {
        return;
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

    scratch.angles.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Vector3 d = scratch.rim[k] - centre;
        scratch.angles[k] = std::atan2(d.Dot(w), d.Dot(u));
    }
    scratch.order.resize(count);
    std::iota(scratch.order.begin(), scratch.order.end(), 0u);
    std::stable_sort(scratch.order.begin(), scratch.order.end(),
                     [&](uint32_t a, uint32_t b) { return scratch.angles[a] < scratch.angles[b]; });

    const auto capVertex = [&](const Vector3& position, const Math::Vector2& uv) {
        Vertex vertex;
        vertex.position = position;
        vertex.normal = n;
        vertex.uv = uv;
        vertex.color = {0.5f, 0.5f, 0.5f, 1.0f};
        vertex.tangent = {0.0f, 0.0f, 0.0f, 1.0f};
        return vertex;
    };
    const auto centreIndex = static_cast<uint32_t>(vertices.size());
    vertices.push_back(capVertex(centre, {0.5f, 0.5f}));
    for (const uint32_t k : scratch.order) {
        const Vector3 d = scratch.rim[k] - centre;
        vertices.push_back(capVertex(scratch.rim[k], {d.Dot(u), d.Dot(w)}));
    }
    for (uint32_t k = 0; k < count; ++k) {
        indices.push_back(centreIndex);
        indices.push_back(centreIndex + 1 + k);
        indices.push_back(centreIndex + 1 + (k + 1) % static_cast<uint32_t>(count));
    }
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
    thread_local std::vector<Vertex> bufferVertices[2];
    thread_local std::vector<uint32_t> bufferIndices[2];
    thread_local CapScratch scratch;
    std::vector<SlicedPiece> pieces;
    for (uint32_t j = 0; j < siteCount; ++j) {
        const std::vector<Vertex>* pieceVertices = &vertices;
        const std::vector<uint32_t>* pieceIndices = &startIndices;
        int next = 0;
        bool dropped = false;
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
            const float offset = -n.Dot((sites[j] + sites[i]) * 0.5f);
            Clip(*pieceVertices, *pieceIndices, n, offset, bufferVertices[next], bufferIndices[next],
                 &scratch.candidates);
            if (bufferVertices[next].empty() || bufferIndices[next].empty()) {
                dropped = true;
                break;
            }
            CapFromCandidates(scratch, bufferVertices[next], n, bufferIndices[next]);
            pieceVertices = &bufferVertices[next];
            pieceIndices = &bufferIndices[next];
            next ^= 1;
        }
        if (dropped || pieceVertices->empty()) {
            continue;
        }
        SlicedPiece piece;
        piece.vertices = *pieceVertices;
        piece.indices = *pieceIndices;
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
