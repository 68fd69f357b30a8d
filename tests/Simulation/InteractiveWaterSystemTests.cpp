/*
 * Checks a height-field water simulation on two levels. The first tests call the static steps on a
 * hand-made grid: wave step, boundary, splash, wake and mesh building, with results worked out
 * cell by cell. The PoolWorld tests run Update on a world and check how it sets up the grid,
 * handles bad sizes and couples moving bodies to the water. Grids are square and stored row by
 * row, so a cell's index is column + side * row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Simulation/InteractiveWaterSystem.h"

using namespace Orvek;
using Effects::InteractiveWaterComponent;
using Effects::WaterInteractorComponent;
using Simulation::InteractiveWaterSystem;

namespace {

/// A grid of side n at rest, as if initialised.
InteractiveWaterComponent Pool(uint32_t n)
{
    InteractiveWaterComponent water;
    water.gridResolution = static_cast<int32_t>(n);
    // The three lists must have the same length, a full square of the side; the system derives the
    // side from them and starts over when they disagree.
    water.heights.assign(n * n, 0.0f);
    water.previousHeights.assign(n * n, 0.0f);
    water.velocities.assign(n * n, 0.0f);
    // Stands in for the set-up Update would do. BuildMesh returns an empty mesh while this flag is
    // false.
    water.initialized = true;
    return water;
}

// A world with one pool at the default transform. The pool's grid is left uninitialised, so the
// first Update has to create it, and tests can change the component before that.
class PoolWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = world.CreateEntity();
        world.AddComponent(pool, ECS::TransformComponent{});
        world.AddComponent(pool, InteractiveWaterComponent{});
    }

    // Adds an entity that disturbs the water. A null velocity means no rigidbody is added at all,
    // which differs from a body at rest.
    ECS::Entity AddInteractor(const Math::Vector3& position, const Math::Vector3* velocity)
    {
        const ECS::Entity body = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(body, transform);
        world.AddComponent(body, WaterInteractorComponent{});
        if (velocity != nullptr) {
            ECS::RigidbodyComponent rigidbody;
            rigidbody.velocity = *velocity;
            world.AddComponent(body, rigidbody);
        }
        return body;
    }

    // Looks the component up on each call, so no reference is kept across an Update or across
    // added entities.
    InteractiveWaterComponent& Water() { return *world.GetComponent<InteractiveWaterComponent>(pool); }

    // The strongest downward push in the grid. The search starts from zero, so zero means no cell
    // moves down; upward velocities do not show.
    float LowestVelocity()
    {
        float lowest = 0.0f;
        for (const float v : Water().velocities) {
            lowest = std::min(lowest, v);
        }
        return lowest;
    }

    ECS::World world;
    ECS::Entity pool = ECS::kNullEntity;
    InteractiveWaterSystem system;
};

} // namespace

// The step is in place, row by row: each cell sees the left and upper neighbours this step already moved.
TEST(InteractiveWaterStep, UpdatesInPlaceInRowOrder)
{
    InteractiveWaterComponent water = Pool(4);
    // With damping, speed and time step at 1, the velocity change is tension times the difference
    // between the neighbours' mean and the cell. Cell 5 gets 0.5 * (0 - 1) = -0.5. Cell 6 gets 0.5
    // * (0.5 / 4) = 0.0625, and so does cell 9. Cell 10 then sees both of them: 0.5 * (0.125 / 4)
    // = 0.015625.
    water.tension = 0.5f;
    water.damping = 1.0f;
    water.waveSpeed = 1.0f;
    water.heights[5] = 1.0f; // column 1, row 1
    InteractiveWaterSystem::StepWaves(water, 1.0f);
    EXPECT_FLOAT_EQ(water.heights[5], 0.5f);
    EXPECT_FLOAT_EQ(water.velocities[5], -0.5f);
    EXPECT_FLOAT_EQ(water.heights[6], 0.0625f); // sees the new 0.5, not the old 1
    EXPECT_FLOAT_EQ(water.heights[9], 0.0625f);
    EXPECT_FLOAT_EQ(water.heights[10], 0.015625f);
    EXPECT_FLOAT_EQ(water.heights[0], 0.0f); // borders are not stepped
    EXPECT_FLOAT_EQ(water.heights[15], 0.0f);
}

// Mode 0 pins the border to the base height and stops it. Modes 1 and 2 copy the height of the
// neighbour one step inward and leave the corners alone.
TEST(InteractiveWaterStep, BoundaryModes)
{
    for (const uint8_t mode : {0, 1, 2}) {
        InteractiveWaterComponent water = Pool(5);
        water.baseHeight = 0.25f;
        water.boundaryMode = mode;
        for (size_t i = 0; i < water.heights.size(); ++i) {
            // Each height equals its own index, so a copied value tells which cell it came from: 7
            // is column 2 in row 1, right below border cell 2.
            water.heights[i] = static_cast<float>(i);
            water.velocities[i] = 1.0f;
        }
        InteractiveWaterSystem::ApplyBoundary(water);
        if (mode == 0) {
            for (const size_t border : {0, 2, 4, 5, 9, 20, 22, 24}) {
                EXPECT_EQ(water.heights[border], 0.25f) << border;
                EXPECT_EQ(water.velocities[border], 0.0f) << border;
            }
        } else {
            EXPECT_EQ(water.heights[2], 7.0f) << int(mode);   // first row from the second
            EXPECT_EQ(water.heights[22], 17.0f) << int(mode); // last row from the one before
            EXPECT_EQ(water.heights[10], 11.0f) << int(mode); // first column from the second
            EXPECT_EQ(water.heights[14], 13.0f) << int(mode); // last column from the one before
            EXPECT_EQ(water.heights[0], 0.0f) << int(mode);   // corners stay
            EXPECT_EQ(water.heights[24], 24.0f) << int(mode);
        }
        EXPECT_EQ(water.heights[12], 12.0f); // the interior is untouched
    }
}

// Feeds in sizes far beyond the grid. Converting such a float to an integer is undefined in C++
// when the value does not fit, and an unclamped range would write outside the lists. The border
// cell at index 0 must stay untouched throughout.
TEST(InteractiveWaterStep, HugeRadiiAndWidthsStayWithinTheGrid)
{
    InteractiveWaterComponent water = Pool(64);
    water.interactionRadius = 1e9f;
    const Math::Vector3 origin{};
    // Strength 2 times the default interaction strength of 0.5 gives the impulse of -1 expected in
    // the first and last interior cells.
    InteractiveWaterSystem::ApplySplash(water, origin, 0.0f, 0.0f, 2.0f);
    // Every interior cell lies inside a radius this large, at the full impulse.
    EXPECT_NEAR(water.velocities[1 + 64 * 1], -1.0f, 1e-5f);
    EXPECT_NEAR(water.velocities[62 + 64 * 62], -1.0f, 1e-5f);
    EXPECT_EQ(water.velocities[0], 0.0f);
    InteractiveWaterSystem::ApplyWake(water, origin, 0.0f, 0.0f, 3.0f, 0.0f, 1e9f);
    InteractiveWaterSystem::ApplyWake(water, origin, 1e30f, 0.0f, 3.0f, 0.0f, 0.5f);
    EXPECT_EQ(water.velocities[0], 0.0f);
}

TEST(InteractiveWaterStep, TheWakeTrailsBehindTheMover)
{
    InteractiveWaterComponent water = Pool(64);
    const Math::Vector3 origin{};
    // The mover stands at the centre and travels along +x at speed 5, so its trail lies at lower
    // columns. The own cell comes to -0.075 and the one behind it to -0.125, because both sides of
    // the wake add up there.
    InteractiveWaterSystem::ApplyWake(water, origin, 0.0f, 0.0f, 5.0f, 0.0f, 0.5f);
    const auto cell = [](uint32_t col, uint32_t row) { return col + 64 * row; };
    // gx = gz = 31.5: the own cell takes 0.3 u with u = 0.5 · 0.5.
    EXPECT_FLOAT_EQ(water.velocities[cell(31, 31)], -0.3f * 0.25f);
    // k = 1 of n = 2 lies one cell behind at t = 0.5; this narrow a wake puts both sides into that one cell.
    EXPECT_FLOAT_EQ(water.velocities[cell(30, 31)], -2.0f * 0.5f * 0.25f * 0.5f);
    EXPECT_EQ(water.velocities[cell(29, 31)], 0.0f); // k = 2 is the trail's end: weight 1 − t = 0
    EXPECT_EQ(water.velocities[cell(32, 31)], 0.0f); // nothing ahead
}

// A side of 16 gives 256 vertices and 15 x 15 quads of six indices each. Index 17 is column 1, row
// 1, and the texture coordinate scrolls by 0.02 per second of simulation time.
TEST(InteractiveWaterMesh, HasTheGridsCountsAndWritingEqualsBuilding)
{
    InteractiveWaterComponent water = Pool(16);
    water.simulationTime = 3.0f;
    water.heights[17] = 0.8f;
    const ECS::MeshComponent built = InteractiveWaterSystem::BuildMesh(water);
    ASSERT_EQ(built.vertices.size(), 256u);
    EXPECT_EQ(built.indices.size(), 6u * 15u * 15u);
    EXPECT_TRUE(built.boundsDirty);
    EXPECT_FLOAT_EQ(built.vertices[0].position.x, -10.0f);
    EXPECT_FLOAT_EQ(built.vertices[17].position.y, 0.8f);
    EXPECT_FLOAT_EQ(built.vertices[0].uv.x, 3.0f * 0.02f);

    // Starts from a larger mesh of 32 x 32 vertices with a cleared bounds flag and a leftover
    // sub-mesh, so WriteMesh has to shrink the lists, drop the sub-mesh and set the flag again.
    ECS::MeshComponent reused = InteractiveWaterSystem::BuildMesh(Pool(32));
    reused.boundsDirty = false;
    reused.subMeshes.push_back({});
    InteractiveWaterSystem::WriteMesh(water, reused);
    ASSERT_EQ(reused.vertices.size(), built.vertices.size());
    // A byte comparison covers the whole vertex, so a field left over from the larger mesh would
    // show up even if no other check looks at it.
    EXPECT_EQ(std::memcmp(reused.vertices.data(), built.vertices.data(), built.vertices.size() * sizeof(ECS::Vertex)),
              0);
    EXPECT_EQ(reused.indices, built.indices);
    EXPECT_TRUE(reused.subMeshes.empty());
    EXPECT_TRUE(reused.boundsDirty);

    InteractiveWaterComponent uninitialised;
    EXPECT_TRUE(InteractiveWaterSystem::BuildMesh(uninitialised).vertices.empty());
}

TEST_F(PoolWorld, ResolutionsAreClampedAndWrittenBack)
{
    for (const auto& [asked, kept] : {std::pair{4, 16}, std::pair{1000, 256}, std::pair{64, 64}}) {
        // Replacing the component clears the initialised state, so each requested size goes
        // through set-up again. Sizes are held between 16 and 256, and the kept value is stored
        // back in gridResolution.
        Water() = InteractiveWaterComponent{};
        Water().gridResolution = asked;
        system.Update(&world, 0.016f);
        EXPECT_EQ(Water().gridResolution, kept);
        EXPECT_EQ(Water().heights.size(), static_cast<size_t>(kept * kept));
    }
}

TEST_F(PoolWorld, TheGridSideComesFromTheStoredLists)
{
    system.Update(&world, 0.016f);
    Water().gridResolution = 256; // a script's change after initialisation does not resize the grid
    system.Update(&world, 0.016f);
    EXPECT_EQ(Water().heights.size(), 64u * 64u);
    // 100 is itself a square, but the other lists still hold 4096 entries, so they no longer
    // agree. Only this restart picks up the 256 requested above.
    Water().heights.resize(100); // lists that are no longer squares of one side start again
    system.Update(&world, 0.016f);
    EXPECT_EQ(Water().heights.size(), 256u * 256u);
    EXPECT_EQ(Water().velocities.size(), 256u * 256u);
}

TEST_F(PoolWorld, AFallingBodySplashesAndIsBuoyed)
{
    const Math::Vector3 falling{0.0f, -5.0f, 0.0f};
    const ECS::Entity body = AddInteractor({0.0f, -0.5f, 0.0f}, &falling);
    // With the wake off, the splash is the only source of the velocity checked below.
    world.GetComponent<WaterInteractorComponent>(body)->generateWake = false;
    system.Update(&world, 0.1f);
    // Strength 5 at the centre of the disc, times interactionStrength.
    EXPECT_FLOAT_EQ(LowestVelocity(), -5.0f * 0.5f);
    const Math::Vector3 v = world.GetComponent<ECS::RigidbodyComponent>(body)->velocity;
    // Buoyancy is added first and drag then scales the sum: (-5 + 0.4905) * 0.985 is about -4.442.
    // Swapping the two would give a different result.
    EXPECT_FLOAT_EQ(v.y, (-5.0f + 0.5f * 9.81f * 0.1f) * (1.0f - 0.3f * 0.5f * 0.1f));
    EXPECT_EQ(system.GetInteractors().size(), 1u);
}

TEST_F(PoolWorld, InteractorsOutOfReachOrWithoutABodyDoNothing)
{
    const Math::Vector3 falling{0.0f, -5.0f, 0.0f};
    const ECS::Entity high = AddInteractor({0.0f, 10.5f, 0.0f}, &falling);
    // Same place as the splashing body in the test above, so the missing rigidbody is the one
    // reason it leaves the water still.
    AddInteractor({0.0f, -0.5f, 0.0f}, nullptr);
    system.Update(&world, 0.1f);
    EXPECT_EQ(LowestVelocity(), 0.0f);
    EXPECT_EQ(world.GetComponent<ECS::RigidbodyComponent>(high)->velocity.y, -5.0f);
}

TEST_F(PoolWorld, PoolsWithoutATransformOrWorldsWithoutPoolsAreLeftAlone)
{
    // Without a transform the pool has no place in the world, so Update skips it before creating
    // its grid.
    world.RemoveComponent<ECS::TransformComponent>(pool);
    system.Update(&world, 0.1f);
    EXPECT_FALSE(Water().initialized);

    ECS::World empty;
    const ECS::Entity body = empty.CreateEntity();
    empty.AddComponent(body, WaterInteractorComponent{});
    InteractiveWaterSystem fresh;
    fresh.Update(&empty, 0.1f);
    EXPECT_TRUE(fresh.GetInteractors().empty()); // returns before taking the interactors
    // A null world and a zero time step have no result to compare; the calls just have to return.
    fresh.Update(nullptr, 0.1f);
    system.Update(&world, 0.0f);
}
