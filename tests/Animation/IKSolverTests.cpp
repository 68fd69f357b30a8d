/*
 * Checks the inverse kinematics at two levels. The first tests call the solver functions on bare
 * positions and rotations and compare with results that can be worked out by hand. The later ones
 * build a world with a figure made of a bone chain, run the frame step and read the outcome back
 * from the skin matrices, an attached entity or the look-at component. The figure's clip has its
 * tracks removed, so a bend in the arm can come only from the solvers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Animation/AnimationFixtures.h"
#include "Animation/AnimationRenderUpdate.h"
#include "Animation/IKSolvers.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/World.h"

namespace Orvek::Animation {
namespace {

using Math::Quaternion;
using Math::Vector3;

// Compares axis by axis, so a failure tells which one is off. Results that went through iteration
// or skinning are given a wider tolerance.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(IKSolverTest, TwoBoneReachesBendsTowardThePoleAndStopsShortOfStraight)
{
    // Two unit bones stand straight up along Y. The target (1, 1, 0) is 1.414 from the root,
    // within the reach of 2, so the middle joint must leave the line: it sits sqrt(1 - 0.5) =
    // 0.707 off the midpoint (0.5, 0.5, 0), here along +Z.
    const Vector3 root{0, 0, 0}, mid{0, 1, 0}, end{0, 2, 0}, pole{0, 0, 1};
    // A reachable target: the end arrives there and both bones keep their lengths.
    TwoBoneSolution s = SolveTwoBoneIK(root, mid, end, {1, 1, 0}, pole, 1.0f);
    ExpectNear(s.end, {1, 1, 0});
    EXPECT_NEAR((s.mid - root).Length(), 1.0f, 1e-4f);
    EXPECT_NEAR((s.end - s.mid).Length(), 1.0f, 1e-4f);
    EXPECT_GT(s.mid.z, 0.5f) << "the middle joint bends toward the pole";
    // Out of reach: 0.001 short of straight toward the target.
    s = SolveTwoBoneIK(root, mid, end, {0, 0, 5}, pole, 1.0f);
    EXPECT_NEAR(s.end.z, 1.999f, 1e-4f);
    // Weight 0 keeps the pose; a degenerate bone changes nothing.
    s = SolveTwoBoneIK(root, mid, end, {1, 1, 0}, pole, 0.0f);
    ExpectNear(s.mid, mid);
    ExpectNear(s.end, end);
    s = SolveTwoBoneIK(root, root, end, {1, 1, 0}, pole, 1.0f);
    ExpectNear(s.mid, root);
}

TEST(IKSolverTest, LookAtAndChainEdges)
{
    const Quaternion current{};
    // The target is 0.0005 straight ahead, too near to give a direction. The current rotation is a
    // half turn about Y, so a solver that aimed at +Z regardless would move y away from 1.
    EXPECT_EQ(SolveLookAt({0, 0, 0}, {0, 0, 0.0005f}, Quaternion{0, 1, 0, 0}, 45, 5, 1).y, 1.0f)
        << "a target at the head keeps the rotation";
    // The last three arguments are the limit in degrees, the turning speed and the frame time.
    const Quaternion stay = SolveLookAt({0, 0, 0}, {1, 0, 0}, current, 180, 5, 0.0f);
    EXPECT_FLOAT_EQ(stay.w, 1.0f) << "dt 0 keeps the rotation";
    // Full smoothing, no limit: +Z turns to +X.
    const Quaternion turned = SolveLookAt({0, 0, 0}, {3, 0, 0}, current, 180, 10, 1.0f);
    ExpectNear(turned.Rotate({0, 0, 1}), {1, 0, 0});
    // A 45 degree limit stops half way to a 90 degree turn.
    const Quaternion limited = SolveLookAt({0, 0, 0}, {3, 0, 0}, current, 45, 10, 1.0f);
    // At 45 degrees from +Z toward +X the forward vector is (sin 45, 0, cos 45).
    ExpectNear(limited.Rotate({0, 0, 1}), {std::sqrt(0.5f), 0, std::sqrt(0.5f)});

    std::vector<Vector3> chain = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    // The target is 10 away and the chain 2 long, so the bones line up toward it with their
    // lengths kept, joints at 1 and 2 on X. The solver writes into the vector, which is why the
    // chain is set up again below.
    SolveFABRIK(chain, {10, 0, 0}, 5);
    ExpectNear(chain[1], {1, 0, 0});
    ExpectNear(chain[2], {2, 0, 0});
    chain = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    SolveFABRIK(chain, {1, 1, 0}, 20);
    ExpectNear(chain[2], {1, 1, 0}, 1e-3f);
    ExpectNear(chain[0], {0, 0, 0});
}

TEST(IKSolverTest, TwoBoneOverridesReachTheSkinMatricesOfTheSameFrame)
{
    ECS::World world;
    const ECS::Entity figure = world.CreateEntity();
    ECS::AnimatorComponent animator;
    animator.SetSkeleton(Testing::MakeChainSkeleton());
    animator.player.AddClip(Testing::MakeBendClip("still", AnimationPlayMode::Loop));
    // With no tracks the clip moves no bone, so the pose before IK is the straight bind pose. The
    // edit goes to the player's own stored clip and has to follow AddClip.
    animator.player.clips["still"].tracks.clear();
    animator.player.Play("still", 0.0f);
    world.AddComponent(figure, animator);
    ECS::TwoBoneIKComponent ik;
    ik.rootBone = "bone0";
    ik.midBone = "bone1";
    ik.endBone = "bone2";
    ik.targetPos = {1.0f, 1.0f, 0.0f};
    world.AddComponent(figure, ik);
    const ECS::Entity hat = world.CreateEntity();
    world.AddComponent(hat, ECS::TransformComponent{});
    ECS::BoneAttachmentComponent attachment;
    attachment.targetEntity = figure;
    attachment.targetBoneName = "bone2";
    world.AddComponent(hat, attachment);

    // One call has to bend the arm first and place the hat second. In the other order the hat
    // would stand at the unbent tip (0, 2, 0).
    SolveIKAndFollowBones(world, [](ECS::Entity) { return Math::Matrix4{}; });
    const auto* solved = world.GetComponent<ECS::AnimatorComponent>(figure);
    // The tip's skin matrix carries its bind position (0, 2, 0) to the target.
    const Math::Vector4 tip = solved->player.pose.skinMatrices[2] * Math::Vector4{0.0f, 2.0f, 0.0f, 1.0f};
    EXPECT_NEAR(tip.x, 1.0f, 1e-3f);
    EXPECT_NEAR(tip.y, 1.0f, 1e-3f);
    ExpectNear(world.GetComponent<ECS::TransformComponent>(hat)->position, {1.0f, 1.0f, 0.0f}, 1e-3f);
}

/// The chain figure standing at the origin, playing a clip that holds it straight.
ECS::Entity AddStillFigure(ECS::World& world)
{
    const ECS::Entity figure = world.CreateEntity();
    world.AddComponent(figure, ECS::TransformComponent{});
    ECS::AnimatorComponent animator;
    animator.SetSkeleton(Testing::MakeChainSkeleton());
    animator.player.AddClip(Testing::MakeBendClip("still", AnimationPlayMode::Loop));
    animator.player.clips["still"].tracks.clear();
    animator.player.Play("still", 0.0f);
    world.AddComponent(figure, animator);
    return figure;
}

// A null tag leaves the TagComponent off altogether.
ECS::Entity AddInteractable(ECS::World& world, const Vector3& at, const char* tag)
{
    const ECS::Entity object = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = at;
    world.AddComponent(object, transform);
    world.AddComponent(object, ECS::InteractableComponent{});
    if (tag != nullptr) {
        world.AddComponent(object, ECS::TagComponent{{tag}});
    }
    return object;
}

TEST(IKSolverTest, LookAtsTurnWithTheFrameTimeAndTheRecordStepTakesNone)
{
    ECS::World world;
    const ECS::Entity figure = AddStillFigure(world);
    ECS::LookAtIKComponent look;
    look.targetPos = {10.0f, 1.6f, 0.0f}; // level with the head, off to the side
    look.maxRotation = 180.0f;
    world.AddComponent(figure, look);
    // Fetches the component anew, so the value is the one last written. For a turn about one axis
    // w is the cosine of half the angle: 1 at rest, 0.707 at 90 degrees.
    const auto turned = [&]() { return world.GetComponent<ECS::LookAtIKComponent>(figure)->currentRotation; };

    // Runs before the zero-length step on purpose: if it turned the head itself, w would already
    // be below 1 at the first check.
    SolveIKAndFollowBones(world, [](ECS::Entity) { return Math::Matrix4{}; });
    TurnLookAts(world, 0.0f);
    EXPECT_FLOAT_EQ(turned().w, 1.0f) << "no time, no turn";
    TurnLookAts(world, 0.1f);
    const float partWay = turned().w;
    EXPECT_LT(partWay, 1.0f);
    TurnLookAts(world, 0.1f);
    EXPECT_LT(turned().w, partWay) << "the turn goes on frame after frame";

    // An animator that is not playing holds its look where it is.
    world.GetComponent<ECS::AnimatorComponent>(figure)->player.isPlaying = false;
    const float held = turned().w;
    TurnLookAts(world, 0.1f);
    EXPECT_FLOAT_EQ(turned().w, held);
}

TEST(IKSolverTest, InteractionReachesTheArmTowardTheNearestInteractableInTheSameFrame)
{
    // The reach point is the figure's position + (0.3, 1.0, 0.5); (1, 1, 0) lies 0.86 from it, (-1, 1, 0) 1.39.
    struct Case {
        const char* name;
        float weight;
        const char* wantedTag; ///< the component's interactionTag
        const char* objectTag; ///< the near object's tag, or null for none
        Vector3 nearAt;        ///< where the near object stands
        bool withFarObject;    ///< another object at (-1, 1, 0)
        const char* elbowBone; ///< the component's elbow bone
        Vector3 tip;           ///< where the hand's bind position (0, 2, 0) is skinned to
    };
    const Vector3 straight{0, 2, 0};
    // An empty interactionTag accepts an untagged object. The far object is tagged "door", so in
    // the third row the search must pass over the nearer, untagged one. The half-weight row leaves
    // tip empty because the loop checks a range for it.
    const Case cases[] = {
        {"reaches the nearest", 1.0f, "", nullptr, {1, 1, 0}, true, "bone1", {1, 1, 0}},
        {"half weight goes part way", 0.5f, "", nullptr, {1, 1, 0}, false, "bone1", {}},
        {"a tag picks the far one", 1.0f, "door", nullptr, {1, 1, 0}, true, "bone1", {-1, 1, 0}},
        {"tag matches", 1.0f, "door", "door", {1, 1, 0}, false, "bone1", {1, 1, 0}},
        {"tag differs", 1.0f, "door", "lever", {1, 1, 0}, false, "bone1", straight},
        {"out of radius", 1.0f, "", nullptr, {3, 3, 3}, false, "bone1", straight},
        {"weight 0 switches it off", 0.0f, "", nullptr, {1, 1, 0}, false, "bone1", straight},
        {"a missing bone", 1.0f, "", nullptr, {1, 1, 0}, false, "elbow", straight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ECS::World world;
        const ECS::Entity figure = AddStillFigure(world);
        ECS::InteractionIKComponent ik;
        ik.shoulderBone = "bone0";
        ik.elbowBone = c.elbowBone;
        ik.handBone = "bone2";
        ik.ikWeight = c.weight;
        ik.interactionTag = c.wantedTag;
        world.AddComponent(figure, ik);
        AddInteractable(world, c.nearAt, c.objectTag);
        if (c.withFarObject) {
            AddInteractable(world, {-1, 1, 0}, "door");
        }

        SolveIKAndFollowBones(world, [](ECS::Entity) { return Math::Matrix4{}; });
        const auto& pose = world.GetComponent<ECS::AnimatorComponent>(figure)->player.pose;
        const Math::Vector4 tip = pose.skinMatrices[2] * Math::Vector4{0.0f, 2.0f, 0.0f, 1.0f};
        // Half weight lands between x = 0 and x = 1. The exact spot depends on how the blend is
        // done, so a span is accepted.
        if (c.weight > 0.0f && c.weight < 1.0f) {
            // Part of the way from the straight arm to the reached one.
            EXPECT_GT(tip.x, 0.2f);
            EXPECT_LT(tip.x, 0.8f);
            continue;
        }
        ExpectNear({tip.x, tip.y, tip.z}, c.tip, 0.02f);
    }
}

} // namespace
} // namespace Orvek::Animation
