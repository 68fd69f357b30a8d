/*
 * Checks how conditions, transitions and states choose the clip an animator plays. Most tests
 * build an animator on the chain skeleton, add transitions and call UpdateAnimator, which steps
 * the state machine and then shows the result in the player. The condition table asks a bare
 * machine directly, and the last test runs the driver over a whole world. The machine holds a
 * pointer to the player inside the same component, so copying a component must point it at the new
 * player.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Animation/AnimationFixtures.h"
#include "Animation/AnimatorUpdate.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/World.h"

namespace Orvek::Animation {
namespace {

using Testing::MakeChainSkeleton;
using Testing::MakeSlideClip;

// The parameter is named "p" in each condition, and the setup functions below write to the same
// name. The value to compare with is left at its default for the caller to fill in.
AnimatorCondition Condition(AnimatorParameterType type, AnimatorComparison comparison)
{
    AnimatorCondition condition;
    condition.parameterName = "p";
    condition.type = type;
    condition.comparison = comparison;
    return condition;
}

// An absent parameter reads as 0 or false, so a condition can hold without anything being set.
// Floats count as equal within 0.001: 0.5 and 0.5009 are equal, 0.5 and 0.502 are not. A trigger
// holds when it is set, whatever the comparison says, and type or comparison numbers out of range
// do not hold.
TEST(AnimatorStateMachineTest, ConditionsCompareTheirParameters)
{
    using T = AnimatorParameterType;
    using C = AnimatorComparison;
    struct Row {
        const char* name;
        AnimatorCondition condition;
        // A plain function pointer is enough because the setup lambdas capture nothing. One that
        // captures would not convert to it.
        void (*setUp)(AnimationStateMachine&);
        bool holds;
    };
    // These helpers take the condition by value and return the changed copy, so each row can be
    // written as one expression.
    auto withFloat = [](AnimatorCondition c, float v) {
        c.floatValue = v;
        return c;
    };
    auto withInt = [](AnimatorCondition c, int32_t v) {
        c.intValue = v;
        return c;
    };
    auto withBool = [](AnimatorCondition c, bool v) {
        c.boolValue = v;
        return c;
    };
    auto half = [](AnimationStateMachine& m) { m.SetFloat("p", 0.5f); };
    auto three = [](AnimationStateMachine& m) { m.SetInt("p", 3); };
    auto yes = [](AnimationStateMachine& m) { m.SetBool("p", true); };
    auto none = [](AnimationStateMachine&) {};
    // Triggers are written straight to the map so that "present but reset" can be told from
    // "absent"; neither may hold.
    auto fired = [](AnimationStateMachine& m) { m.triggers["p"] = true; };
    auto reset = [](AnimationStateMachine& m) { m.triggers["p"] = false; };
    const std::vector<Row> rows = {
        {"float equal within 0.001", withFloat(Condition(T::Float, C::Equals), 0.5009f), half, true},
        {"float equal past 0.001", withFloat(Condition(T::Float, C::Equals), 0.502f), half, false},
        {"float not equal", withFloat(Condition(T::Float, C::NotEquals), 0.502f), half, true},
        {"float greater", withFloat(Condition(T::Float, C::Greater), 0.4f), half, true},
        {"float less or equal", withFloat(Condition(T::Float, C::LessOrEqual), 0.5f), half, true},
        {"absent float reads 0", withFloat(Condition(T::Float, C::Less), 0.1f), none, true},
        {"int greater or equal", withInt(Condition(T::Int, C::GreaterOrEqual), 3), three, true},
        {"int less", withInt(Condition(T::Int, C::Less), 3), three, false},
        {"int equals absent", withInt(Condition(T::Int, C::Equals), 0), none, true},
        {"bool equals", withBool(Condition(T::Bool, C::Equals), true), yes, true},
        {"bool not equals", withBool(Condition(T::Bool, C::NotEquals), true), yes, false},
        {"bool greater never", withBool(Condition(T::Bool, C::Greater), false), yes, false},
        {"absent bool reads false", withBool(Condition(T::Bool, C::Equals), false), none, true},
        {"trigger absent", Condition(T::Trigger, C::Equals), none, false},
        {"trigger set", Condition(T::Trigger, C::Less), fired, true},
        {"trigger reset", Condition(T::Trigger, C::Equals), reset, false},
        {"comparison past 5", withFloat(Condition(T::Float, static_cast<C>(6)), 0.0f), half, false},
        {"type past 3", Condition(static_cast<T>(4), C::Equals), yes, false},
    };
    for (const Row& row : rows) {
        // A fresh machine for each row keeps parameters set by one row from reaching the next.
        AnimationStateMachine machine;
        row.setUp(machine);
        EXPECT_EQ(machine.ConditionHolds(row.condition), row.holds) << row.name;
    }
}

/// An animator on the chain with the states idle, walk and jump (a Once clip) and no transitions.
ECS::AnimatorComponent MakeAnimator()
{
    ECS::AnimatorComponent animator;
    animator.SetSkeleton(MakeChainSkeleton());
    // Each clip holds the root at its own x, 0 for idle, 2 for walk and 4 for jump, so the pose
    // tells which one is playing.
    animator.player.AddClip(MakeSlideClip("idleClip", 1.0f, 0.0f, 0.0f));
    animator.player.AddClip(MakeSlideClip("walkClip", 1.0f, 2.0f, 2.0f));
    animator.player.AddClip(MakeSlideClip("jumpClip", 1.0f, 4.0f, 4.0f, AnimationPlayMode::Once));
    // "walk" is added first on purpose for the tests: entering "idle" then shows that the named
    // default counts and not the order of adding.
    for (const char* name : {"walk", "idle", "jump"}) {
        AnimationState state;
        state.name = name;
        state.animationName = std::string(name) + "Clip";
        animator.stateMachine.AddState(state);
    }
    animator.stateMachine.SetDefaultState("idle");
    return animator;
}

// Without conditions or an exit time such a transition passes at the first chance. The default
// blend of 0 lets the new clip take over within the same update.
AnimatorTransition Transition(const char* from, const char* to, float blend = 0.0f)
{
    AnimatorTransition transition;
    transition.fromState = from;
    transition.toState = to;
    transition.blendTime = blend;
    return transition;
}

// One update takes at most one transition: the one from walk to jump has no conditions, yet it
// waits for the second call. Transitions are tried in the order they were added, so the triggered
// one goes before the unconditional one from the same state.
TEST(AnimatorStateMachineTest, EntersTheDefaultStateAndTakesTheFirstPassingTransition)
{
    ECS::AnimatorComponent animator = MakeAnimator();
    AnimationStateMachine& machine = animator.stateMachine;
    AnimatorTransition toWalk = Transition("idle", "walk");
    toWalk.conditions.push_back(Condition(AnimatorParameterType::Trigger, AnimatorComparison::Equals));
    machine.AddTransition(toWalk);
    machine.AddTransition(Transition("idle", "jump")); // would pass too, but comes second once triggered
    machine.AddTransition(Transition("walk", "jump"));

    // Set before the first update, when no state has been entered yet. The trigger must survive
    // entering the default state and be used up by the transition.
    machine.triggers["p"] = true;
    UpdateAnimator(animator, 0.1f);
    // The default state was entered and the trigger transition taken in the same update, and no further.
    EXPECT_EQ(machine.currentState, "walk");
    EXPECT_FALSE(machine.triggers["p"]) << "a taken trigger is reset";
    UpdateAnimator(animator, 0.0f); // the renderer's zero step: the next transition, zero crossfade done
    EXPECT_EQ(machine.currentState, "jump");
    EXPECT_EQ(animator.player.currentClipName, "jumpClip");
    EXPECT_TRUE(animator.poseUpdated);
}

// Leaving needs a normalised time of at least 1. Thirty frames of 0.1 s make 3 s, three rounds of
// the looping clip and well past the end of the Once clip, so the loop has had several chances to
// leave by mistake.
TEST(AnimatorStateMachineTest, ExitTimeWaitsForTheClipsEnd)
{
    for (const bool looping : {true, false}) {
        ECS::AnimatorComponent animator = MakeAnimator();
        AnimationStateMachine& machine = animator.stateMachine;
        // The machine has not run yet, so changing the default here still decides which state is
        // entered first.
        machine.SetDefaultState(looping ? "idle" : "jump");
        AnimatorTransition leave = Transition(machine.defaultState.c_str(), "walk");
        leave.hasExitTime = true;
        leave.exitTime = 1.0f;
        machine.AddTransition(leave);
        for (int frame = 0; frame < 30; ++frame) {
            UpdateAnimator(animator, 0.1f);
        }
        // A looping clip's normalised time stays below 1; a Once clip reaches it.
        EXPECT_EQ(machine.currentState, looping ? "idle" : "walk");
    }
}

// The machine takes the target's name even if no such state was added, and the player goes on with
// the clip it had. Code that looks up the current state must therefore expect to find none.
TEST(AnimatorStateMachineTest, AMissingStateOrClipChangesOnlyTheName)
{
    ECS::AnimatorComponent animator = MakeAnimator();
    AnimationStateMachine& machine = animator.stateMachine;
    machine.AddTransition(Transition("idle", "nowhere"));
    UpdateAnimator(animator, 0.1f);
    EXPECT_EQ(machine.currentState, "nowhere");
    EXPECT_EQ(animator.player.currentClipName, "idleClip");

    ECS::AnimatorComponent unbound;
    // Without a player the update returns before entering any state, so even the name stays empty,
    // unlike in the case above.
    unbound.stateMachine.player = nullptr;
    AnimationState idle;
    idle.name = "idle";
    idle.animationName = "idleClip";
    unbound.stateMachine.AddState(idle);
    unbound.stateMachine.Update(0.1f);
    EXPECT_TRUE(unbound.stateMachine.currentState.empty()) << "an unbound machine does nothing";
}

// Two entities share one driver call. The plain one plays idle at x = 0, and the other shows the
// blend tree's mix in place of its state's clip.
TEST(AnimatorStateMachineTest, TheFrameDriverRunsEveryAnimatorAndTheBlendTreeWhenSwitchedOn)
{
    ECS::World world;
    const ECS::Entity plain = world.CreateEntity();
    const ECS::Entity blended = world.CreateEntity();
    world.AddComponent(plain, MakeAnimator());
    ECS::AnimatorComponent withTree = MakeAnimator();
    withTree.blendTree.enabled = true;
    withTree.blendTree.parameterName = "speed";
    withTree.blendTree.nodes = {{"idleClip", 0.0f}, {"walkClip", 1.0f}};
    // A quarter of the way from idle at 0 to walk at 2 puts the root at 0.5, a place neither clip
    // reaches alone.
    withTree.blendParameters["speed"] = 0.25f;
    world.AddComponent(blended, withTree);

    UpdateAnimators(world, 0.1f);
    // The components are fetched after both have been added and updated, as adding one may move
    // the others in their pool and leave an earlier pointer dangling.
    const auto* first = world.GetComponent<ECS::AnimatorComponent>(plain);
    const auto* second = world.GetComponent<ECS::AnimatorComponent>(blended);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->stateMachine.player, &first->player) << "the copy into the pool re-points the machine";
    EXPECT_NEAR(first->player.pose.modelTransforms[0][12], 0.0f, 1e-5f);
    EXPECT_NEAR(second->player.pose.modelTransforms[0][12], 0.5f, 1e-5f);
    // The time has moved by exactly one step, which shows that the driver updates each animator
    // once per call.
    EXPECT_NEAR(first->player.time, 0.1f, 1e-6f);
}

} // namespace
} // namespace Orvek::Animation
