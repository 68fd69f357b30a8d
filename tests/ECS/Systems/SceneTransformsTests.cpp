/*
 * Checks when SceneTransforms makes a world matrix again, using a child under a parent, both
 * placed along x. While there is a world, the child's expected x is the sum of both positions as
 * they stood when its matrix was made, so the number tells which writes were seen. The steps build
 * on one another.
 */
#include <gtest/gtest.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/World.h"
#include "Math/Matrix4.h"

using namespace Orvek;
using namespace Orvek::ECS;

TEST(SceneTransformsTest, AMatrixHoldsForItsFrameUnlessMarkedAndIsMadeAgainInTheNext)
{
    World world;
    const Entity parent = world.CreateEntity();
    TransformComponent at;
    at.position = {1.0f, 0.0f, 0.0f};
    world.AddComponent(parent, at);
    const Entity child = world.CreateEntity();
    world.AddComponent(child, at);
    ParentComponent link;
    link.parent = parent;
    world.AddComponent(child, link);

    SceneTransforms transforms(&world);
    EXPECT_FLOAT_EQ(transforms.WorldMatrix(child).GetTranslation().x, 2.0f);
    // Written without a mark, as most writers do: the frame keeps the matrix it made.
    world.GetComponent<TransformComponent>(child)->position.x = 5.0f;
    world.GetComponent<TransformComponent>(parent)->position.x = 3.0f;
    EXPECT_FLOAT_EQ(transforms.WorldMatrix(child).GetTranslation().x, 2.0f);
    world.GetComponent<TransformComponent>(child)->matrixDirty = true;
    // 5 + 3 = 8: the mark sits on the child alone, yet the parent's unmarked move to 3 is taken in
    // too.
    EXPECT_FLOAT_EQ(transforms.WorldMatrix(child).GetTranslation().x, 8.0f) << "marked: made again";

    world.GetComponent<TransformComponent>(child)->position.x = 6.0f;
    transforms.BeginFrame();
    EXPECT_FLOAT_EQ(transforms.WorldMatrix(child).GetTranslation().x, 9.0f) << "a new frame";
    // Making the matrix clears the mark, so a later write in the same frame has to set it again.
    EXPECT_FALSE(world.GetComponent<TransformComponent>(child)->matrixDirty);
    EXPECT_FLOAT_EQ(transforms.WorldMatrix(parent).GetTranslation().x, 3.0f);
    EXPECT_FLOAT_EQ(SceneTransforms(nullptr).WorldMatrix(child).GetTranslation().x, 0.0f);
}
