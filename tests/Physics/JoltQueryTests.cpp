/*
 * Runs the backend's spatial queries against small scenes whose answers can be worked out by hand:
 * rays, overlaps, pairwise shape tests, box moves and direct writes of a body's state. Tests that
 * need a scene add entities to the shared world, edit their components, then step once before they
 * query. The layered fixture builds one stack of three boxes told apart by category, while the
 * pairwise shape tests need neither a world nor a step.
 */
#include <algorithm>

#include "PhysicsTestWorld.h"

namespace Orvek::Physics::Test {
namespace {

using JoltQueryTest = PhysicsTestWorld;

// The ray starts at y = 10 and points straight down, so a surface at height y is hit at distance
// 10 - y.
const Ray kDown{{0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};

class JoltLayeredQueryTest : public PhysicsTestWorld {
protected:
    void SetUp() override
    {
        // Three static boxes stacked under the ray: category 0 on top, then 2, then 4.
        top = Layered({0.0f, 6.0f, 0.0f}, 0);
        middle = Layered({0.0f, 3.0f, 0.0f}, 2);
        bottom = Layered({0.0f, 0.0f, 0.0f}, 4);
        // This step comes last because the category bits are written after each collider is added,
        // and it is the only backend call between building the stack and the queries.
        Steps(1);
    }

    Entity Layered(const Vector3& position, uint32_t category)
    {
        const Entity e = StaticBox(position, {1.0f, 1.0f, 1.0f});
        world.GetComponent<ECS::BoxColliderComponent>(e)->categoryBits = category;
        return e;
    }

    Entity top = 0;
    Entity middle = 0;
    Entity bottom = 0;
};

TEST_F(JoltLayeredQueryTest, RaycastHonoursTheMask)
{
    struct Case {
        uint32_t mask;
        Entity expected;
    };
    // Category 0 is hit under the all-layers mask but not under 6 or 0. Mask 6 admits both lower
    // boxes, and the nearer one, middle, wins.
    for (const Case& c :
         {Case{kAllLayers, top}, Case{2, middle}, Case{4, bottom}, Case{6, middle}, Case{8, 0}, Case{0, 0}}) {
        const RaycastHit hit = backend->Raycast(kDown, 20.0f, c.mask);
        EXPECT_EQ(hit.entity, c.expected) << "mask " << c.mask;
        EXPECT_EQ(hit.hit, c.expected != 0) << "mask " << c.mask;
    }
    // The top box is centred at 6 and one unit high, so the ray meets its upper face at 6.5 after
    // 10 - 6.5 = 3.5 units; a limit of 3 stops short of it.
    const RaycastHit hit = backend->Raycast(kDown, 20.0f, kAllLayers);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 6.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_FALSE(backend->Raycast(kDown, 3.0f, kAllLayers).hit);
}

TEST_F(JoltLayeredQueryTest, RaycastAllSortsAndFilters)
{
    const auto all = backend->RaycastAll(kDown, 20.0f, kAllLayers);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].entity, top);
    EXPECT_EQ(all[1].entity, middle);
    EXPECT_EQ(all[2].entity, bottom);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; }));
    // Unlike Raycast, RaycastAll is expected to leave the normal at its default.
    EXPECT_EQ(all[0].normal, Vector3{});
    const auto lower = backend->RaycastAll(kDown, 20.0f, 4);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(lower[0].entity, bottom);
}

TEST_F(JoltLayeredQueryTest, RaycastIgnoringSkipsTheEntity)
{
    RaycastHit hit;
    // A marker value: this query fills in the entity and the point but must leave the caller's
    // normal alone.
    hit.normal = {7.0f, 7.0f, 7.0f};
    ASSERT_TRUE(backend->RaycastIgnoring({0.0f, 10.0f, 0.0f}, 20.0f, hit, kAllLayers, top));
    EXPECT_EQ(hit.entity, middle);
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
    EXPECT_EQ(hit.normal, (Vector3{7.0f, 7.0f, 7.0f}));

    // At x = 5 the ray passes beside the boxes, which reach only to 0.5. A miss must not write to
    // the result.
    RaycastHit untouched;
    untouched.distance = 42.0f;
    EXPECT_FALSE(backend->RaycastIgnoring({5.0f, 10.0f, 0.0f}, 20.0f, untouched, kAllLayers, 0));
    EXPECT_EQ(untouched.distance, 42.0f);
}

TEST_F(JoltLayeredQueryTest, OverlapsTestPositionsAndAlwaysApplyTheMask)
{
    auto sorted = [](std::vector<Entity> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Category 0 never passes a mask test, even the all-layers one.
    EXPECT_EQ(sorted(backend->OverlapSphere({0.0f, 3.0f, 0.0f}, 3.0f, kAllLayers)), sorted({middle, bottom}));
    // Positions count, not shapes: bottom's upper face is 2.5 away and within reach, but its
    // centre is 3 away. The radius of 3 above shows that the limit itself is included.
    EXPECT_EQ(backend->OverlapSphere({0.0f, 3.0f, 0.0f}, 2.9f, kAllLayers), std::vector<Entity>{middle});
    // The second vector holds half extents: the box spans y from 0 to 2, so bottom's position lies
    // exactly on its edge and counts.
    EXPECT_EQ(backend->OverlapBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 4), std::vector<Entity>{bottom});
    EXPECT_TRUE(backend->OverlapBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 2).empty());
}

TEST(JoltPureTests, AxisAlignedBoxes)
{
    JoltBackend backend;
    OverlapContact out;
    ASSERT_TRUE(backend.TestAABBOverlap({{0, 0, 0}, {1, 1, 1}}, {{0.5f, 0, 0}, {1.5f, 1, 1}}, out));
    // The boxes share x from 0.5 to 1, which gives the depth and the contact's x of 0.75. The
    // normal points from the second box towards the first.
    EXPECT_FLOAT_EQ(out.depth, 0.5f);
    EXPECT_EQ(out.normal, (Vector3{-1, 0, 0}));
    EXPECT_EQ(out.point, (Vector3{0.75f, 0.5f, 0.5f}));

    // Faces that only touch still overlap, with zero depth.
    ASSERT_TRUE(backend.TestAABBOverlap({{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}}, out));
    EXPECT_FLOAT_EQ(out.depth, 0.0f);
    EXPECT_FALSE(backend.TestAABBOverlap({{0, 0, 0}, {1, 1, 1}}, {{1.01f, 0, 0}, {2, 1, 1}}, out));
    EXPECT_FALSE(out.overlapping);
}

TEST(JoltPureTests, Spheres)
{
    JoltBackend backend;
    OverlapContact out;
    // Equal centres give no direction, so the normal falls back to up; the depth is the sum of the
    // radii, 1 + 0.5.
    ASSERT_TRUE(backend.TestSphereOverlap({0, 0, 0}, 1.0f, {0, 0, 0}, 0.5f, out));
    EXPECT_EQ(out.normal, (Vector3{0, 1, 0}));
    EXPECT_FLOAT_EQ(out.depth, 1.5f);
    ASSERT_TRUE(backend.TestSphereOverlap({0, 0, 0}, 1.0f, {1, 0, 0}, 1.0f, out));
    // The normal points from the first sphere to the second, the opposite of the box test.
    EXPECT_EQ(out.normal, (Vector3{1, 0, 0}));
    EXPECT_EQ(out.point, (Vector3{1, 0, 0}));
    // The distance equals the sum of the radii; unlike boxes, spheres that only touch do not
    // overlap.
    EXPECT_FALSE(backend.TestSphereOverlap({0, 0, 0}, 1.0f, {2, 0, 0}, 1.0f, out));
}

TEST_F(JoltQueryTest, MoveBoxPushesOutOfSolidsButNotTriggers)
{
    StaticBox({0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    const Entity trigger = StaticBox({10.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    world.GetComponent<ECS::BoxColliderComponent>(trigger)->isTrigger = true;
    Steps(1);
    const AABB unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    EXPECT_EQ(backend->MoveBox({5, 5, 5}, {}, unit, kStep, kAllLayers), (Vector3{5, 5, 5}));
    // The move aims for -1.2 + 1 * 0.1 = -1.1, inside the solid whose face is at -1. The half
    // width of 0.5 then puts the box back at -1.5.
    const Vector3 pushed = backend->MoveBox({-1.2f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, unit, 0.1f, kAllLayers);
    EXPECT_NEAR(pushed.x, -1.5f, 1e-4f);
    const Vector3 through = backend->MoveBox({9.0f, 0.0f, 0.0f}, {}, unit, kStep, kAllLayers);
    EXPECT_EQ(through, (Vector3{9.0f, 0.0f, 0.0f}));
}

TEST_F(JoltQueryTest, BodyStateTeleportsTheBody)
{
    const Entity e = DynamicSphere({0.0f, 0.0f, 0.0f});
    RigidbodyOf(e)->useGravity = false;
    Steps(1);
    backend->SetBodyState(e, {4.0f, 0.0f, 0.0f}, {}, {0.0f, 0.0f, 1.0f}, {0.0f, 2.0f, 0.0f});
    Vector3 linear;
    Vector3 angular;
    // Read back with no step in between, so the write must take effect at once.
    ASSERT_TRUE(backend->GetBodyVelocity(e, linear, angular));
    EXPECT_NEAR(linear.z, 1.0f, 1e-5f);
    EXPECT_NEAR(angular.y, 2.0f, 1e-5f);
    EXPECT_FALSE(backend->GetBodyVelocity(e + 1000, linear, angular));
    // This velocity runs along z, so x still shows after the step whether the teleport held.
    RigidbodyOf(e)->velocity = {0.0f, 0.0f, 1.0f};
    Steps(1);
    EXPECT_NEAR(PositionOf(e).x, 4.0f, 1e-4f);
}

} // namespace
} // namespace Orvek::Physics::Test
