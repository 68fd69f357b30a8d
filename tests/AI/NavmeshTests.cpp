/*
 * Checks the navmesh queries and the path search on meshes small enough to work out by hand. The
 * first tests put polygons into a Navmesh and ask for containment, nearest polygon, closest point
 * and ray hits. The later ones hand such a mesh to a Pathfinder, which finds the polygons at both
 * ends, searches across neighbor ids and turns the polygon chain into waypoints. Smoothing and
 * simplification are switched off at first, so that the raw path can be checked before either step
 * changes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AI/Navmesh.h"
#include "AI/Pathfinder.h"
#include "Support/GridNavmesh.h"
#include "Support/LogCapture.h"

namespace Orvek::AI {
namespace {

using Testing::BuildGridPolygons;
using Testing::GridCellId;

// A flat square at y = 0 with its low corner at (x0, z0). The center must match the vertices,
// because nearest-polygon distances and path costs are measured from it. Ids start at 1, as the
// queries return 0 for no polygon.
NavPolygon Square(uint32_t id, float x0, float z0, float size, std::vector<uint32_t> neighbors = {})
{
    NavPolygon polygon;
    polygon.id = id;
    polygon.vertices = {{x0, 0, z0}, {x0 + size, 0, z0}, {x0 + size, 0, z0 + size}, {x0, 0, z0 + size}};
    polygon.center = {x0 + size / 2, 0, z0 + size / 2};
    polygon.neighbors = std::move(neighbors);
    return polygon;
}

// Compares by distance with an inclusive tolerance, since the results carry rounding errors.
bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) { return Math::Distance(a, b) <= tolerance; }

TEST(NavmeshTest, PointQueriesFollowTheEvenOddRuleInXZ)
{
    NavPolygon triangle;
    triangle.id = 7;
    triangle.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
    NavPolygon sliver;
    sliver.id = 8;
    sliver.vertices = {{-10, 0, -10}, {10, 0, 10}}; // two vertices contain nothing
    // Covers the same ground as square 10 below, but is not walkable.
    NavPolygon closed = Square(9, 0, 0, 4);
    closed.walkable = false;

    struct Case {
        Vector3 point;
        bool inTriangle;
    };
    // The hypotenuse is the line x + z = 4: (1, 1) adds up to 2 and is inside, (3, 3) adds up to 6
    // and is outside.
    const Case cases[] = {
        {{1, 0, 1}, true},      {{1, 50, 1}, true}, // y plays no part
        {{3, 0, 3}, false},                         // beyond the hypotenuse
        {{-0.5f, 0, 1}, false}, {{1, 0, -0.5f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Navmesh::PolygonContainsPoint(c.point, triangle), c.inTriangle) << c.point.x << "," << c.point.z;
        EXPECT_FALSE(Navmesh::PolygonContainsPoint(c.point, sliver));
    }

    Navmesh navmesh;
    // The list order matters: (1, 0, 1) lies in the closed square, the triangle and square 10, and
    // the first walkable one in the list is returned.
    navmesh.SetPolygons({closed, sliver, triangle, Square(10, 0, 0, 4)});
    EXPECT_EQ(navmesh.FindPolygonAt({1, 0, 1}), 7u) << "the closed square and the sliver are passed over";
    // Outside the triangle, so the search goes on to square 10, the last in the list.
    EXPECT_EQ(navmesh.FindPolygonAt({3, 0, 3}), 10u);
    EXPECT_EQ(navmesh.FindPolygonAt({5, 0, 5}), 0u);
    EXPECT_TRUE(navmesh.IsPointOnNavmesh({3, 0, 3}));
    EXPECT_FALSE(navmesh.IsPointOnNavmesh({-1, 0, 3}));
}

TEST(NavmeshTest, NearestPolygonIsWalkableAndStrictlyWithinTheDistance)
{
    Navmesh navmesh;
    NavPolygon closed = Square(1, 0, 0, 2); // center (1, 0, 1)
    closed.walkable = false;
    navmesh.SetPolygons({closed, Square(2, 10, 0, 2), Square(3, -8, 0, 2)}); // centers (11, 0, 1), (-7, 0, 1)

    // The closed square's center is exactly at this point, at distance 0, and is still not chosen.
    EXPECT_EQ(navmesh.FindNearestPolygon({1, 0, 1}, 100.0f), 3u) << "8 to polygon 3 beats 10 to polygon 2";
    // From x = 2 the centers at 11 and -7 are both 9 away.
    EXPECT_EQ(navmesh.FindNearestPolygon({2, 0, 1}, 100.0f), 2u) << "a tie goes to the first in the list";
    EXPECT_EQ(navmesh.FindNearestPolygon({2, 0, 1}, 9.0f), 0u) << "exactly 9 away is not within 9";
    // The nearest center is 11, exactly 100 away, and the limit itself is excluded.
    EXPECT_EQ(navmesh.FindNearestPolygon({111, 0, 1}, 100.0f), 0u);
}

TEST(NavmeshTest, ClosestPointProjectsOntoTheNearestPolygonOrItsEdges)
{
    NavPolygon ramp;
    ramp.id = 1;
    ramp.vertices = {{0, 0, 0}, {4, 4, 0}, {4, 4, 4}, {0, 0, 4}}; // rises along x: the plane y = x
    ramp.center = {2, 2, 2};
    Navmesh navmesh;
    navmesh.SetPolygons({ramp});

    // The point is off the plane y = x by 2 in height. The shortest way to the plane runs along
    // its normal, one unit down in x and one up in y, which gives (1, 1, 2).
    const Vector3 projected = navmesh.ClosestPoint({2, 0, 2});
    EXPECT_TRUE(Near(projected, {1, 1, 2})) << projected.x << "," << projected.y << "," << projected.z;
    // This point is on the plane but beyond the polygon's edge at z = 4, so the answer is the
    // nearest point of that edge.
    const Vector3 onEdge = navmesh.ClosestPoint({2, 2, 7});
    EXPECT_TRUE(Near(onEdge, {2, 2, 4})) << onEdge.x << "," << onEdge.y << "," << onEdge.z;
    const Vector3 far{500, 0, 0};
    EXPECT_TRUE(Near(navmesh.ClosestPoint(far), far)) << "nothing within 100: the point itself";
}

TEST(NavmeshTest, RaycastFindsTheNearestHitOnAnyPolygon)
{
    NavPolygon wall; // a closed vertical wall across x = 5
    wall.id = 4;
    wall.walkable = false;
    wall.vertices = {{5, 0, -5}, {5, 0, 5}, {5, 5, 5}, {5, 5, -5}};
    // A copy of the wall, moved to x = 8. It comes first in the list, so returning the first hit
    // instead of the nearest would give 5.
    NavPolygon farWall = wall;
    farWall.id = 5;
    for (Vector3& v : farWall.vertices) {
        v.x = 8;
    }
    Navmesh navmesh;
    navmesh.SetPolygons({farWall, wall, Square(1, 0, -5, 10)});

    Vector3 hit;
    uint32_t polygon = 0;
    // The ray crosses both walls, at x = 5 and x = 8. The walls are not walkable and still count,
    // unlike in the point queries.
    ASSERT_TRUE(navmesh.Raycast({0, 1, 0}, {10, 1, 0}, hit, polygon));
    EXPECT_EQ(polygon, 4u);
    EXPECT_TRUE(Near(hit, {5, 1, 0}));
    EXPECT_FALSE(navmesh.Raycast({0, 1, 0}, {4, 1, 0}, hit, polygon)) << "the segment ends before the wall";
    EXPECT_FALSE(navmesh.Raycast({0, 1, 0}, {0, 1, 0.00005f}, hit, polygon)) << "too short to have a direction";
    EXPECT_FALSE(navmesh.Raycast({1, 0, 1}, {3, 0, 3}, hit, polygon)) << "along the floor: parallel, no hit";
    // Straight down through the floor, which is polygon 1; the walls are parallel to this ray.
    ASSERT_TRUE(navmesh.Raycast({2, 3, 2}, {2, -3, 2}, hit, polygon));
    EXPECT_EQ(polygon, 1u);
}

// Holds the mesh and the pathfinder together, since the pathfinder only points to the navmesh and
// needs it alive and in place.
class PathfinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A chain A-B-C-D of unit squares along x, D linking to an id that names no polygon.
        navmesh.SetPolygons({Square(1, 0, 0, 1, {2}), Square(2, 1, 0, 1, {1, 3}), Square(3, 2, 0, 1, {2, 4}),
                             Square(4, 3, 0, 1, {3, 99})});
        pathfinder.navmesh = &navmesh;
        // Both are turned off so that waypoints are the plain polygon centers; tests that want a
        // step turn it on.
        pathfinder.smoothPath = false;
        pathfinder.simplifyPath = false;
    }

    Navmesh navmesh;
    Pathfinder pathfinder;
};

TEST_F(PathfinderTest, ChainGivesStartInnerCentersAndGoal)
{
    const PathResult path = pathfinder.FindPath({0.2f, 0, 0.5f}, {3.8f, 0, 0.5f});
    ASSERT_TRUE(path.success);
    // Polygon 4 also lists neighbor 99, which doesn't exist; the search must pass over it.
    EXPECT_EQ(path.polygons, (std::vector<uint32_t>{1, 2, 3, 4}));
    ASSERT_EQ(path.waypoints.size(), 4u);
    EXPECT_TRUE(Near(path.waypoints[0], {0.2f, 0, 0.5f}));
    EXPECT_TRUE(Near(path.waypoints[1], {1.5f, 0, 0.5f}));
    EXPECT_TRUE(Near(path.waypoints[2], {2.5f, 0, 0.5f}));
    EXPECT_TRUE(Near(path.waypoints[3], {3.8f, 0, 0.5f}));
    // The cost runs between centers, from x = 0.5 to 3.5, and not between the real end points,
    // which are 3.6 apart.
    EXPECT_NEAR(path.cost, 3.0f, 1e-5f) << "three steps between centers";

    pathfinder.smoothPath = true;
    const PathResult smoothed = pathfinder.FindPath({0.2f, 0, 0.5f}, {3.8f, 0, 0.5f});
    // Each inner point becomes (previous + 2 * own + next) / 4, here (0.2 + 3.0 + 2.5) / 4 =
    // 1.425. The ends stay where they are.
    EXPECT_TRUE(Near(smoothed.waypoints[1], {(0.2f + 3.0f + 2.5f) / 4, 0, 0.5f}));
    // Gives 2.575. Smoothing in place would use 1.425 as the previous point and give about 2.556,
    // well outside the tolerance.
    EXPECT_TRUE(Near(smoothed.waypoints[2], {(1.5f + 5.0f + 3.8f) / 4, 0, 0.5f})) << "from the unsmoothed neighbours";

    pathfinder.simplifyPath = true;
    const PathResult simplified = pathfinder.FindPath({0.2f, 0, 0.5f}, {3.8f, 0, 0.5f});
    ASSERT_EQ(simplified.waypoints.size(), 2u) << "rays over a flat mesh never hit: start and goal are left";
    EXPECT_TRUE(Near(simplified.waypoints[1], {3.8f, 0, 0.5f}));
}

TEST_F(PathfinderTest, SamePolygonAndGoalsOffTheMesh)
{
    const PathResult same = pathfinder.FindPath({0.1f, 0, 0.1f}, {0.9f, 0, 0.9f});
    ASSERT_TRUE(same.success);
    EXPECT_EQ(same.polygons, std::vector<uint32_t>{1});
    EXPECT_EQ(same.waypoints.size(), 2u);
    // Within one polygon the cost is the straight distance between the points; a cost between
    // centers would be 0.
    EXPECT_NEAR(same.cost, std::sqrt(2.0f) * 0.8f, 1e-5f);

    // 50 away from the mesh but within 100 of a center: the search ends at the nearest polygon.
    const Vector3 offMesh{3.5f, 0, 50.5f};
    // The goal is 50 from the center of polygon 4. The path ends in that polygon, but its last
    // waypoint is the goal as given, off the mesh.
    const PathResult near = pathfinder.FindPath({0.5f, 0, 0.5f}, offMesh);
    ASSERT_TRUE(near.success);
    EXPECT_EQ(near.polygons.back(), 4u);
    EXPECT_TRUE(Near(near.waypoints.back(), offMesh));

    Testing::LogCapture log;
    // The closest center is 149.5 away, beyond the search distance of 100.
    EXPECT_FALSE(pathfinder.FindPath({0.5f, 0, 0.5f}, {3.5f, 0, 150}).success);
    EXPECT_TRUE(log.Contains("Pathfinder: Start or end point not on navmesh"));
    Pathfinder unset;
    EXPECT_FALSE(unset.FindPath({0, 0, 0}, {1, 0, 0}).success);
    EXPECT_TRUE(log.Contains("Pathfinder: No navmesh set"));
    EXPECT_FALSE(unset.PathExists({0, 0, 0}, {1, 0, 0}));
}

TEST_F(PathfinderTest, IterationLimitBoundsTheSearch)
{
    pathfinder.maxIterations = 1;
    Testing::LogCapture log;
    // The single iteration is spent on the start polygon, so the goal next to it is never taken
    // up.
    const PathResult path = pathfinder.FindPath({0.5f, 0, 0.5f}, {1.5f, 0, 0.5f});
    EXPECT_FALSE(path.success);
    EXPECT_TRUE(path.waypoints.empty());
    EXPECT_TRUE(log.Contains("Pathfinder: No path found after 1 iterations"));

    // A closed polygon between start and goal leaves no way round.
    pathfinder.maxIterations = 10000;
    // Index 1 is the polygon with id 2, the only link between 1 and 3.
    std::vector<NavPolygon> polygons = navmesh.GetPolygons();
    polygons[1].walkable = false;
    navmesh.SetPolygons(polygons);
    EXPECT_FALSE(pathfinder.PathExists({0.5f, 0, 0.5f}, {3.5f, 0, 0.5f}));
    // The limit is 10000 again, so the 1 in this message is the real count: the start has no open
    // neighbor left. The first search logged the same text, hence two.
    EXPECT_EQ(log.Count("Pathfinder: No path found after 1 iterations"), 2u) << "the open list ran dry at once";
}

TEST(PathfinderAreaTest, AreaCostsAndPolygonCostsMultiplyTheStep)
{
    // A 3 x 2 grid: the straight row z = 0 or the detour over z = 1.
    std::vector<NavPolygon> polygons = BuildGridPolygons(3, 2);
    // Ids start at 1 and the grid is stored in id order, so id - 1 is the index. The reference
    // stays valid because the vector isn't resized below.
    NavPolygon& middle = polygons[GridCellId(3, 1, 0) - 1];
    middle.area = 5;
    Navmesh navmesh;
    navmesh.SetPolygons(polygons);
    Pathfinder pathfinder;
    pathfinder.navmesh = &navmesh;
    pathfinder.smoothPath = false;
    pathfinder.simplifyPath = false;

    const Vector3 start{0.5f, 0, 0.5f};
    const Vector3 goal{2.5f, 0, 0.5f};
    PathResult path = pathfinder.FindPath(start, goal);
    EXPECT_EQ(path.polygons, (std::vector<uint32_t>{1, 2, 3}));
    // Area 5 has no entry in areaCosts yet, so entering it costs the plain distance: 1 + 1.
    EXPECT_NEAR(path.cost, 2.0f, 1e-5f);

    pathfinder.areaCosts[5] = 3.5f; // entering the middle now costs 3.5: the detour (4) beats 3.5 + 1
    path = pathfinder.FindPath(start, goal);
    EXPECT_EQ(path.polygons, (std::vector<uint32_t>{1, 4, 5, 6, 3}));
    EXPECT_NEAR(path.cost, 4.0f, 1e-5f);

    pathfinder.areaCosts[5] = 1.5f; // 1.5 + 1 beats the detour
    path = pathfinder.FindPath(start, goal);
    EXPECT_NEAR(path.cost, 2.5f, 1e-5f);

    pathfinder.areaCosts.clear();
    // The area costs are cleared so that only this factor acts: 2.5 + 1 = 3.5, still less than the
    // detour of 4.
    middle.cost = 2.5f;
    // The changed polygon has to be set again to reach the navmesh.
    navmesh.SetPolygons(polygons);
    path = pathfinder.FindPath(start, goal);
    EXPECT_NEAR(path.cost, 3.5f, 1e-5f) << "the polygon's own factor applies the same way";

    const PathResult custom = pathfinder.FindPath(
        start, goal, [](const Vector3& a, const Vector3& b) { return 2.0f * Math::Distance(a, b); });
    // Doubling the distance doubles each step before the factor applies: 2 * 2.5 + 2 = 7, against
    // 8 for the detour.
    EXPECT_NEAR(custom.cost, 7.0f, 1e-5f) << "the heuristic is also the step metric";
}

} // namespace
} // namespace Orvek::AI
