/*
 * Hangs a dynamic box from a static anchor with each kind of joint and checks the resulting
 * motion. SetUp places the two bodies 2 m apart at the same height, Join adds a joint component
 * that links them, and stepping the world turns the component into a constraint. Later tests
 * change or remove the components and bodies and follow GetJointCount, which must keep up with
 * them after further steps.
 */
#include <algorithm>

#include "PhysicsTestWorld.h"

namespace Orvek::Physics::Test {
namespace {

constexpr Vector3 kPivotBody{0.0f, 5.0f, 0.0f};

class JoltJointTest : public PhysicsTestWorld {
protected:
    void SetUp() override
    {
        anchor = StaticBox(kPivotBody, {0.2f, 0.2f, 0.2f});
        swinging = DynamicBox({2.0f, 5.0f, 0.0f}, {0.4f, 0.4f, 0.4f});
    }

    // Overwrites both entity fields of the joint, so callers set the remaining ones. Entity 0
    // counts as none here and makes a new entity hold the joint, which therefore outlives either
    // body.
    template <typename T>
    Entity Join(T joint, Entity jointEntity = 0)
    {
        joint.entityA = anchor;
        joint.entityB = swinging;
        const Entity e = jointEntity != 0 ? jointEntity : world.CreateEntity();
        world.AddComponent(e, joint);
        return e;
    }

    float Reach() { return (PositionOf(swinging) - kPivotBody).Length(); }

    /// Steps while recording the lowest height and the widest spread of the swinging body's distance to pivot.
    void Swing(int steps, const Vector3& pivot, float& lowest, float& nearest, float& farthest)
    {
        // Start values that the first sample always replaces. With zero steps they would be
        // returned as they are.
        lowest = nearest = 1e9f;
        farthest = 0.0f;
        for (int i = 0; i < steps; ++i) {
            Steps(1);
            const float reach = (PositionOf(swinging) - pivot).Length();
            lowest = std::min(lowest, PositionOf(swinging).y);
            nearest = std::min(nearest, reach);
            farthest = std::max(farthest, reach);
        }
    }

    Entity anchor = 0;
    Entity swinging = 0;
};

TEST_F(JoltJointTest, DistanceJointKeepsTheDistance)
{
    ECS::DistanceJointComponent joint;
    joint.restDistance = 2.0f;
    Join(joint);
    float lowest, nearest, farthest;
    // The box starts level with the pivot and swings down to about 5 - 2 = 3. Falling below 3.5
    // shows that it moves, while nearest and farthest show that the distance holds in both
    // directions.
    Swing(120, kPivotBody, lowest, nearest, farthest);
    EXPECT_EQ(backend->GetJointCount(), 1u);
    EXPECT_LT(lowest, 3.5f);
    EXPECT_NEAR(nearest, 2.0f, 0.05f);
    EXPECT_NEAR(farthest, 2.0f, 0.05f);
}

TEST_F(JoltJointTest, HingeSwingsInItsPlane)
{
    ECS::HingeJointComponent joint;
    joint.axis = {0.0f, 0.0f, 1.0f};
    // Both anchors are offsets from their own body and must meet in one point: 0 + 1 and 2 - 1
    // both give x = 1. The arm is thus 1 m long and its lowest point is y = 4.
    joint.anchorA = {1.0f, 0.0f, 0.0f};
    joint.anchorB = {-1.0f, 0.0f, 0.0f};
    Join(joint);
    float lowest, nearest, farthest;
    Swing(120, {1.0f, 5.0f, 0.0f}, lowest, nearest, farthest);
    EXPECT_LT(lowest, 4.2f);
    EXPECT_NEAR(PositionOf(swinging).z, 0.0f, 0.01f);
    EXPECT_NEAR(nearest, 1.0f, 0.05f);
    EXPECT_NEAR(farthest, 1.0f, 0.05f);
}

TEST_F(JoltJointTest, BallSocketHoldsThePivot)
{
    ECS::BallSocketJointComponent joint;
    joint.anchorA = {1.0f, 0.0f, 0.0f};
    joint.anchorB = {-1.0f, 0.0f, 0.0f};
    joint.useConeLimit = true;
    Join(joint);
    float lowest, nearest, farthest;
    Swing(120, {1.0f, 5.0f, 0.0f}, lowest, nearest, farthest);
    // The 45 degree cone about the line from A to B stops the swing at 5 - sin 45.
    EXPECT_LT(lowest, 4.4f);
    // Without the cone the box would swing down to about 4.0, so this lower bound is what proves
    // the limit.
    EXPECT_GT(lowest, 4.2f);
    EXPECT_NEAR(nearest, 1.0f, 0.05f);
    EXPECT_NEAR(farthest, 1.0f, 0.05f);
}

TEST_F(JoltJointTest, SpringCatchesTheBody)
{
    ECS::SpringJointComponent joint;
    joint.maxDistance = 2.5f;
    joint.springConstant = 4.0f;
    joint.dampingCoefficient = 1.0f;
    Join(joint);
    // Four seconds of free fall would be some 78 m, so staying within 3.5 m means the spring holds
    // the box.
    Steps(240);
    EXPECT_LT(Reach(), 3.5f);
}

TEST_F(JoltJointTest, FixedJointHoldsThePose)
{
    Join(ECS::FixedJointComponent{});
    Steps(120);
    EXPECT_NEAR(PositionOf(swinging).x, 2.0f, 0.02f);
    EXPECT_NEAR(PositionOf(swinging).y, 5.0f, 0.02f);
}

TEST_F(JoltJointTest, SliderAllowsOnlyItsAxis)
{
    ECS::SliderJointComponent joint;
    joint.slideAxis = {1.0f, 0.0f, 0.0f};
    joint.useMotor = true;
    joint.motorSpeed = 1.0f;
    Join(joint);
    Steps(60);
    EXPECT_NEAR(PositionOf(swinging).y, 5.0f, 0.02f);
    // The motor moves the box at 1 m/s for 60 steps, from x = 2 to 3, while the unchanged height
    // shows that gravity has no effect across the axis.
    EXPECT_NEAR(PositionOf(swinging).x, 3.0f, 0.1f);
}

TEST_F(JoltJointTest, JointWithoutSecondEntityGetsNoConstraint)
{
    ECS::DistanceJointComponent joint;
    // With entityB left at its default, the joint must not be tied to the world instead.
    joint.entityA = anchor;
    world.AddComponent(world.CreateEntity(), joint);
    Steps(2);
    EXPECT_EQ(backend->GetJointCount(), 0u);
}

TEST_F(JoltJointTest, RemovingTheComponentRemovesTheConstraint)
{
    const Entity e = Join(ECS::FixedJointComponent{});
    Steps(1);
    ASSERT_EQ(backend->GetJointCount(), 1u);
    world.RemoveComponent<ECS::FixedJointComponent>(e);
    Steps(30);
    EXPECT_EQ(backend->GetJointCount(), 0u);
    // The count alone would not show that the box is free. Thirty steps of fall take it about 1.2
    // m down, to roughly 3.8.
    EXPECT_LT(PositionOf(swinging).y, 4.5f);
}

TEST_F(JoltJointTest, DestroyedBodyTakesItsConstraintsAlong)
{
    ECS::BallSocketJointComponent joint;
    joint.useConeLimit = true;
    Join(joint);
    Steps(2);
    ASSERT_EQ(backend->GetJointCount(), 1u);
    world.DestroyEntity(swinging);
    world.Update(0.0f);
    Steps(5);
    EXPECT_EQ(backend->GetJointCount(), 0u);

    // The joint comes back against a new body of the same name.
    const Entity replacement = DynamicBox({2.0f, 5.0f, 0.0f});
    auto* stored =
        world.GetComponent<ECS::BallSocketJointComponent>(world.GetEntitiesWith<ECS::BallSocketJointComponent>()[0]);
    // The joint component stayed on its own entity when the body went, so pointing it at the new
    // body is enough for the next steps to build the constraint again.
    stored->entityB = replacement;
    Steps(2);
    EXPECT_EQ(backend->GetJointCount(), 1u);
}

TEST_F(JoltJointTest, OverloadedSpringBreaksAndStaysBroken)
{
    ECS::SpringJointComponent joint;
    // The bodies are 2 m apart, so the spring starts stretched by 1.5 m and pulls with about 1.5 *
    // 100 = 150, far above the break force of 10.
    joint.restLength = 0.5f;
    joint.springConstant = 100.0f;
    joint.breakable = true;
    joint.breakForce = 10.0f;
    const Entity e = Join(joint);
    Steps(1);
    EXPECT_GT(world.GetComponent<ECS::SpringJointComponent>(e)->currentForce, 10.0f);
    EXPECT_EQ(backend->GetJointCount(), 0u);
    // The component is still there after the break, so further steps must not build the constraint
    // anew from it.
    Steps(5);
    EXPECT_EQ(backend->GetJointCount(), 0u);
}

} // namespace
} // namespace Orvek::Physics::Test
