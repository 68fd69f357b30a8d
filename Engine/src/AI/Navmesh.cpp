/*
 * Answers spatial questions about a set of polygons: which one lies under a point, which is
 * nearest, where the closest surface point is and what a segment hits. Changing the set goes
 * through RebuildIndexes, which derives the id map, z ranges, search records and flat neighbour
 * list from the polygons. These arrays share the polygons' order, so a position in one is valid in
 * the others. Containment works in the x/z plane and ignores height, while distances and ray hits
 * are fully three-dimensional.
 */
#include "AI/Navmesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvek::AI {

void Navmesh::SetPolygons(std::vector<NavPolygon> polygons)
{
    m_Polygons = std::move(polygons);
    RebuildIndexes();
}

void Navmesh::AddPolygon(NavPolygon polygon)
{
    // Each call rebuilds every index, so load many polygons through SetPolygons. Pointers from
    // GetPolygon may dangle afterwards.
    m_Polygons.push_back(std::move(polygon));
    RebuildIndexes();
}

void Navmesh::RebuildIndexes()
{
    m_IndexById.clear();
    m_IndexById.reserve(m_Polygons.size());
    for (std::size_t i = 0; i < m_Polygons.size(); ++i) {
        // With duplicate ids the first polygon keeps the id. The map must be complete before the
        // neighbour pass below, which calls IndexOf.
        m_IndexById.emplace(m_Polygons[i].id, static_cast<int32_t>(i));
    }
    m_ZRanges.clear();
    m_ZRanges.reserve(m_Polygons.size());
    m_SearchData.clear();
    m_SearchData.reserve(m_Polygons.size());
    for (const NavPolygon& polygon : m_Polygons) {
        m_SearchData.push_back({polygon.center, polygon.cost, polygon.area, polygon.walkable});
        // A polygon without vertices keeps low above high, so FindPolygonAt skips it for every z.
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        for (const Vector3& vertex : polygon.vertices) {
            low = std::min(low, vertex.z);
            high = std::max(high, vertex.z);
        }
        m_ZRanges.emplace_back(low, high);
    }
    m_NeighborIndices.clear();
    // Polygon i owns the entries from start i up to start i + 1. Neighbour counts 2, 0, 3 give
    // starts 0, 2, 2, 5.
    m_NeighborStart.assign(1, 0);
    m_NeighborStart.reserve(m_Polygons.size() + 1);
    for (const NavPolygon& polygon : m_Polygons) {
        for (const uint32_t neighbor : polygon.neighbors) {
            // Neighbour ids that name no polygon are dropped, so the stored positions are valid
            // indexes.
            if (const int32_t index = IndexOf(neighbor); index >= 0) {
                m_NeighborIndices.push_back(index);
            }
        }
        m_NeighborStart.push_back(m_NeighborIndices.size());
    }
}

const NavPolygon* Navmesh::GetPolygon(uint32_t id) const
{
    const int32_t index = IndexOf(id);
    return index >= 0 ? &m_Polygons[static_cast<std::size_t>(index)] : nullptr;
}

int32_t Navmesh::IndexOf(uint32_t id) const
{
    const auto found = m_IndexById.find(id);
    return found != m_IndexById.end() ? found->second : -1;
}

std::span<const int32_t> Navmesh::NeighborIndices(std::size_t polygonIndex) const
{
    // The index must be below the polygon count; the extra last start makes the read at index + 1
    // valid for the final polygon.
    const std::size_t begin = m_NeighborStart[polygonIndex];
    return {m_NeighborIndices.data() + begin, m_NeighborStart[polygonIndex + 1] - begin};
}

bool Navmesh::PolygonContainsPoint(const Vector3& point, const NavPolygon& polygon)
{
    const std::vector<Vector3>& v = polygon.vertices;
    if (v.size() < 3) {
        return false;
    }
    bool inside = false;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        // Even-odd rule: an odd number of edges crossed towards greater x means inside. For a
        // square from 0 to 4 and the point (1, 2), only the edge at x 4 counts. The first test
        // also skips edges of constant z, which would divide by zero.
        if ((v[i].z > point.z) != (v[j].z > point.z) &&
            point.x < (v[j].x - v[i].x) * (point.z - v[i].z) / (v[j].z - v[i].z) + v[i].x) {
            inside = !inside;
        }
    }
    return inside;
}

uint32_t Navmesh::FindPolygonAt(const Vector3& point) const
{
    for (std::size_t i = 0; i < m_Polygons.size(); ++i) {
        // An edge toggles only when one end lies above the point's z and the other not.
        const auto [low, high] = m_ZRanges[i];
        // The upper bound is excluded to agree with that edge test: for z from 0 to 4, z 0 is
        // examined and z 4 is not.
        if (point.z < low || point.z >= high) {
            continue;
        }
        const NavPolygon& polygon = m_Polygons[i];
        if (polygon.walkable && PolygonContainsPoint(point, polygon)) {
            return polygon.id;
        }
    }
    // 0 means no polygon, so no polygon should use it as its id.
    return 0;
}

uint32_t Navmesh::FindNearestPolygon(const Vector3& point, float maxDistance) const
{
    uint32_t nearest = 0;
    float nearestDistance = maxDistance;
    for (const NavPolygon& polygon : m_Polygons) {
        if (!polygon.walkable) {
            continue;
        }
        const float distance = Math::Distance(point, polygon.center);
        // Measured to the centre, not the outline. The strict test excludes maxDistance itself and
        // keeps the earlier polygon on a tie.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = polygon.id;
        }
    }
    return nearest;
}

Vector3 Navmesh::ClosestPoint(const Vector3& point) const
{
    const NavPolygon* polygon = GetPolygon(FindNearestPolygon(point, 100.0f));
    if (polygon == nullptr || polygon->vertices.size() < 3) {
        return point;
    }
    const std::vector<Vector3>& v = polygon->vertices;
    if (PolygonContainsPoint(point, *polygon)) {
        const Vector3 normal = (v[1] - v[0]).Cross(v[2] - v[0]);
        const float length = normal.Length();
        if (length > 1e-6f) {
            const Vector3 unit = normal / length;
            // Drops the point along the normal onto the plane of the first three vertices. The
            // winding does not matter, since the normal's sign cancels out: (1, 5, 1) above a
            // floor at y 0 becomes (1, 0, 1).
            return point - unit * (point - v[0]).Dot(unit);
        }
        // The first three vertices are collinear and define no plane.
        return polygon->center;
    }
    Vector3 best = polygon->center;
    float bestSquared = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Vector3& a = v[i];
        // The modulo joins the last vertex to the first, closing the outline.
        const Vector3 edge = v[(i + 1) % v.size()] - a;
        const float lengthSquared = edge.LengthSquared();
        float t = 0.0f;
        if (lengthSquared > 1e-8f) {
            // Clamping keeps the foot on the edge: for an edge from x 0 to 4 and a point at x 6, t
            // is 1.5 and becomes 1, the end vertex. An edge of no length keeps t at 0.
            t = std::clamp((point - a).Dot(edge) / lengthSquared, 0.0f, 1.0f);
        }
        const Vector3 foot = a + edge * t;
        const float squared = (point - foot).LengthSquared();
        if (squared < bestSquared) {
            bestSquared = squared;
            best = foot;
        }
    }
    return best;
}

bool Navmesh::Raycast(const Vector3& from, const Vector3& to, Vector3& outHitPoint, uint32_t& outPolygonId) const
{
    const Vector3 segment = to - from;
    const float maxDistance = segment.Length();
    if (maxDistance < 1e-4f) {
        return false;
    }
    // Unit length makes t below a distance in world units, comparable with maxDistance.
    const Vector3 direction = segment / maxDistance;
    float nearest = std::numeric_limits<float>::max();
    bool hit = false;
    for (const NavPolygon& polygon : m_Polygons) {
        const std::vector<Vector3>& v = polygon.vertices;
        // Five vertices give three triangles, and fewer than three give none. Walkable is not
        // consulted, so blocked polygons are hit too.
        for (std::size_t i = 2; i < v.size(); ++i) {
            // Moller-Trumbore on the fan triangle (v0, v[i-1], v[i]).
            const Vector3 edge1 = v[i - 1] - v[0];
            const Vector3 edge2 = v[i] - v[0];
            const Vector3 p = direction.Cross(edge2);
            const float determinant = edge1.Dot(p);
            // The ray runs parallel to the triangle. Taking the absolute value lets hits count
            // from either side.
            if (std::fabs(determinant) < 1e-7f) {
                continue;
            }
            const float inverse = 1.0f / determinant;
            const Vector3 s = from - v[0];
            const float u = s.Dot(p) * inverse;
            if (u < 0.0f || u > 1.0f) {
                continue;
            }
            const Vector3 q = s.Cross(edge1);
            const float w = direction.Dot(q) * inverse;
            if (w < 0.0f || u + w > 1.0f) {
                continue;
            }
            const float t = edge2.Dot(q) * inverse;
            // Keeps the closest hit within the segment. The outputs are written only here, so they
            // stay untouched when the result is false.
            if (t > 0.0f && t <= maxDistance && t < nearest) {
                nearest = t;
                hit = true;
                outHitPoint = from + direction * t;
                outPolygonId = polygon.id;
            }
        }
    }
    return hit;
}

} // namespace Orvek::AI
