#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Math/Vector3.h"

namespace Orvek::AI {

using Math::Vector3;

/// One polygon of a navigation mesh. Ids are non-zero and unique; 0 stands for no polygon everywhere.
struct NavPolygon {
    uint32_t id = 0;
    std::vector<Vector3> vertices;   ///< in order around the polygon; fewer than 3 contain nothing
    Vector3 center;                  ///< the polygon's waypoint and the point all distances are measured from
    std::vector<uint32_t> neighbors; ///< ids the path search may step to; ids naming no polygon are skipped
    bool walkable = true;            ///< false: never entered, found or projected onto (rays still hit it)
    uint32_t area = 0;               ///< key into the path finder's area costs
    float cost = 1.0f;               ///< the polygon's own traversal cost factor
};

/// What the path search reads of a polygon, packed so that a search touches little memory.
struct NavSearchData {
    Vector3 center;
    float cost = 1.0f;
    uint32_t area = 0;
    bool walkable = true;
};

/// A set of polygons with point, nearest-polygon and ray queries. Point containment works in the XZ plane.
class Navmesh {
public:
    /// Replaces every polygon; the id index and the neighbour indexes are rebuilt.
    void SetPolygons(std::vector<NavPolygon> polygons);
    /// Appends one polygon (rebuilds the indexes: use SetPolygons for many).
    void AddPolygon(NavPolygon polygon);

    const std::vector<NavPolygon>& GetPolygons() const { return m_Polygons; }
    /// The polygon of that id, or null.
    const NavPolygon* GetPolygon(uint32_t id) const;
    /// Position of the polygon of that id in GetPolygons, or -1.
    int32_t IndexOf(uint32_t id) const;
    /// Positions of a polygon's neighbours in GetPolygons, in its neighbour order; missing ids left out.
    std::span<const int32_t> NeighborIndices(std::size_t polygonIndex) const;
    /// The search's copy of each polygon's center, cost, area and walkable flag, by position in GetPolygons.
    const std::vector<NavSearchData>& SearchData() const { return m_SearchData; }

    /// The first walkable polygon (list order) with 3 or more vertices containing the point in XZ, or 0.
    uint32_t FindPolygonAt(const Vector3& point) const;
    bool IsPointOnNavmesh(const Vector3& point) const { return FindPolygonAt(point) != 0; }
    /// The walkable polygon whose center is nearest in 3D, strictly closer than maxDistance; first wins ties.
    uint32_t FindNearestPolygon(const Vector3& point, float maxDistance) const;
    /// Even-odd crossing test in the XZ plane; false for fewer than 3 vertices.
    static bool PolygonContainsPoint(const Vector3& point, const NavPolygon& polygon);
    /// The point projected onto the nearest polygon (within 100), or the nearest point of its edges; the point
    /// itself when no polygon is near.
    Vector3 ClosestPoint(const Vector3& point) const;
    /// The nearest hit of the segment from..to on any polygon, walkable or not; false when nothing is hit.
    bool Raycast(const Vector3& from, const Vector3& to, Vector3& outHitPoint, uint32_t& outPolygonId) const;

private:
    void RebuildIndexes();

    std::vector<NavPolygon> m_Polygons;
    std::unordered_map<uint32_t, int32_t> m_IndexById; ///< the first polygon of each id
    /// Each polygon's z range: a point outside it toggles no edge, so the scan skips the polygon unread.
    std::vector<std::pair<float, float>> m_ZRanges;
    std::vector<NavSearchData> m_SearchData;
    // Neighbour positions of all polygons back to back; polygon i owns [m_NeighborStart[i], m_NeighborStart[i+1]).
    std::vector<int32_t> m_NeighborIndices;
    std::vector<std::size_t> m_NeighborStart;
};

} // namespace Orvek::AI
