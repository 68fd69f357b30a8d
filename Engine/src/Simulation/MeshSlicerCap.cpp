#include "Simulation/MeshSlicerCap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Simulation/MeshSlicer.h"

namespace Orvek::Simulation::MeshSlicer {

namespace Detail {

namespace {

using ECS::Vertex;
using Math::Vector3;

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

} // namespace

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

void AppendFan(uint32_t centreIndex, uint32_t rimCount, std::vector<uint32_t>& indices)
{
    for (uint32_t k = 0; k < rimCount; ++k) {
        indices.push_back(centreIndex);
        indices.push_back(centreIndex + 1 + k);
        indices.push_back(centreIndex + 1 + (k + 1) % rimCount);
    }
}

} // namespace Detail

void CapCut(std::vector<ECS::Vertex>& vertices, const Math::Vector3& normal, float offset,
            std::vector<uint32_t>& indices)
{
    Detail::CapScratch scratch;
    Detail::CapCutWith(scratch, vertices, normal, offset, indices);
}

} // namespace Orvek::Simulation::MeshSlicer
