/*
 * Checks walks over entities that own all of a view's component types. The view picks the smallest
 * pool to drive the walk, follows that pool's dense order and skips entities that lack another
 * type or appear in an excluded pool. Get looks components up by entity, and its answers must stay
 * right while components are removed and others shift into their slots. Each test fills a world
 * through Populate, and most compare the visited entities in exact order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ECS/Components/ComponentList.h"
#include "ECS/EntityView.h"
#include "ECS/World.h"

namespace Orvek::ECS {
namespace {

// The test framework builds a new fixture for each test, so ids start at 1 every time and the
// tests can name entities by plain numbers.
class EntityViewTest : public ::testing::Test {
protected:
    /// Entities 1..transforms get a transform; the listed ones also get a mesh.
    void Populate(int transforms, const std::vector<Entity>& withMesh)
    {
        // The ids run from 1 to transforms only because the world is still empty, so this must
        // come before any other entity is created.
        for (int i = 0; i < transforms; ++i) {
            world.AddComponent(world.CreateEntity(), TransformComponent{});
        }
        // Meshes are added in the listed order, which becomes the dense order of the mesh pool.
        for (Entity entity : withMesh) {
            world.AddComponent(entity, MeshComponent{});
        }
    }

    template <typename View>
    static std::vector<Entity> Walk(View& view)
    {
        std::vector<Entity> visited;
        for (Entity entity : view) {
            visited.push_back(entity);
        }
        return visited;
    }

    World world;
};

TEST_F(EntityViewTest, TheSmallestPoolDrivesAndOnlyEntitiesWithBothAreVisited)
{
    Populate(5, {4, 2, 5});
    EntityView<TransformComponent, MeshComponent> view(world);
    // The index is the place in the view's type list: 1 is the mesh type, whose 3 entries undercut
    // the 5 transforms.
    EXPECT_EQ(view.GetDrivingIndex(), 1u);
    EXPECT_EQ(Walk(view), (std::vector<Entity>{4, 2, 5})) << "in the mesh pool's dense order";
}

TEST_F(EntityViewTest, EqualPoolsLeaveTheFirstTypeDriving)
{
    Populate(4, {4, 3, 2, 1});
    // Entity 5 gets a mesh and loses it again, leaving both pools with 4 entries. The meshes are
    // stored as 4, 3, 2, 1, so a walk in rising order shows that the transforms drive.
    world.AddComponent(world.CreateEntity(), MeshComponent{}); // a mesh without transform
    world.RemoveComponent<MeshComponent>(5);
    EntityView<TransformComponent, MeshComponent> view(world);
    EXPECT_EQ(view.GetDrivingIndex(), 0u);
    EXPECT_EQ(Walk(view), (std::vector<Entity>{1, 2, 3, 4}));
}

TEST_F(EntityViewTest, ExclusionsLeaveEntitiesOutAndAFifthIsDropped)
{
    Populate(6, {1, 2, 3, 4, 5, 6});
    // Entities 2 to 6 each carry one extra component of a different type, so the visited list
    // shows which exclusions took effect.
    world.AddComponent(Entity{2}, MaterialComponent{});
    world.AddComponent(Entity{3}, CameraComponent{});
    world.AddComponent(Entity{4}, NameComponent{"n"});
    world.AddComponent(Entity{5}, TagComponent{});
    world.AddComponent(Entity{6}, ParentComponent{});

    EntityView<TransformComponent, MeshComponent> view(world);
    view.Exclude(world.FindPool<AnimatorComponent>()); // no storage: excludes nothing
    view.Exclude(world.FindPool<MaterialComponent>());
    view.Exclude(world.FindPool<CameraComponent>());
    view.Exclude(world.FindPool<NameComponent>());
    view.Exclude(world.FindPool<TagComponent>());
    view.Exclude(world.FindPool<ParentComponent>()); // fifth: dropped
    EXPECT_EQ(Walk(view), (std::vector<Entity>{1, 6})) << "the null pool took no slot; the parent pool did not fit";
}

TEST_F(EntityViewTest, AMissingStorageMeansNothingIsVisited)
{
    Populate(3, {});
    // No mesh was ever added to this world, so the view has no mesh pool to look in, although
    // three transforms exist.
    EntityView<TransformComponent, MeshComponent> noMeshes(world);
    EXPECT_TRUE(Walk(noMeshes).empty());

    World empty;
    EntityView<TransformComponent, MeshComponent> nothing(empty);
    EXPECT_TRUE(Walk(nothing).empty());
}

TEST_F(EntityViewTest, GetReadsThroughTheViewsOwnPools)
{
    Populate(2, {2});
    world.GetComponent<TransformComponent>(2)->position.x = 9.0f;
    EntityView<TransformComponent, MeshComponent> view(world);
    for (Entity entity : view) {
        EXPECT_EQ(view.Get<TransformComponent>(entity)->position.x, 9.0f);
        EXPECT_NE(view.Get<MeshComponent>(entity), nullptr);
    }
    // Entity 1 has a transform but no mesh, so asking for its mesh gives null rather than another
    // entity's component.
    EXPECT_EQ(view.Get<MeshComponent>(1), nullptr);
}

TEST_F(EntityViewTest, GetFollowsAComponentThatMovedWhileTheWalkStoodOnItsEntity)
{
    Populate(3, {1, 2, 3});
    // The value marks entity 3's mesh, so it can be recognised after it has moved to another slot.
    world.GetComponent<MeshComponent>(3)->boundsMin.x = 3.0f;
    EntityView<TransformComponent, MeshComponent> view(world);
    std::vector<float> seen;
    for (Entity entity : view) {
        // Both pools hold 3 entries, so the transforms drive and removing a mesh does not disturb
        // the walk. The mesh pool goes from {1, 2, 3} to {3, 2}, and the later read for entity 3
        // must find its mesh in the first slot.
        if (entity == 1) {
            world.RemoveComponent<MeshComponent>(1); // entity 3's mesh moves into the slot the walk found
            EXPECT_EQ(view.Get<MeshComponent>(1), nullptr);
        }
        if (entity == 3) {
            seen.push_back(view.Get<MeshComponent>(3)->boundsMin.x);
        }
    }
    EXPECT_EQ(seen, std::vector<float>{3.0f});
}

TEST_F(EntityViewTest, GetOfTheDrivingTypeAnswersForEveryEntityWhereverTheWalkStands)
{
    Populate(3, {1, 2, 3}); // equal pools: the transforms drive
    for (Entity entity : {1, 2, 3}) {
        world.GetComponent<TransformComponent>(entity)->position.x = static_cast<float>(entity);
    }
    EntityView<TransformComponent, MeshComponent> view(world);
    ASSERT_EQ(view.GetDrivingIndex(), 0u);
    EXPECT_EQ(view.Get<TransformComponent>(2)->position.x, 2.0f) << "before the walk";
    for (Entity entity : view) {
        // Asking for entities other than the current one shows that Get does not simply return the
        // component at the walk's position.
        for (Entity other : {1, 2, 3}) {
            EXPECT_EQ(view.Get<TransformComponent>(other)->position.x, static_cast<float>(other))
                << "standing on " << entity;
        }
        EXPECT_EQ(view.Get<TransformComponent>(9), nullptr);
        // The removal waits for the last entity because it changes the driving pool itself. The
        // transforms go from {1, 2, 3} to {3, 2}, so the walk's position, the third, no longer
        // holds anything, and entity 3 must be looked up anew.
        if (entity == 3) {
            world.RemoveComponent<TransformComponent>(1); // entity 3's transform leaves the walk's position
            EXPECT_EQ(view.Get<TransformComponent>(1), nullptr);
            EXPECT_EQ(view.Get<TransformComponent>(3)->position.x, 3.0f);
        }
    }
}

} // namespace
} // namespace Orvek::ECS
