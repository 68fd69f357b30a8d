/*
 * Checks the waits a visual script can pause on, from both ends: StartWait turns a node's role,
 * inputs and execution outputs into a stored wait, and WaitFinished is asked, with a time step,
 * whether a wait is over. The first test runs a table of inputs through StartWait; the second
 * fills its waits by hand and keeps the sound they look at in a World.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "NodeValues.h"
#include "VisualScript/VisualScriptWaits.h"

namespace {

using namespace Orvek;
using ECS::VisualScriptLatentWait;
using VisualScript::NodeRole;
using VisualScript::Value;

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;

TEST(VisualScriptWaitsTest, TheStoredWaitTakesItsSecondsOrItsTargetFromTheFirstInput)
{
    constexpr ECS::Entity kSelf = 7;
    struct Row {
        const char* name;
        NodeRole role;
        std::vector<Value> inputs;
        float remaining;
        ECS::Entity entity;
    };
    // A delay leaves the entity 0 and the other two roles leave the seconds 0, so each row also
    // checks the field its role does not use. Int(12) and Id(12) carry the same number, but only
    // the Id names an entity.
    const Row rows[] = {
        {"a Float delay", NodeRole::Delay, {Float(2.5f)}, 2.5f, 0},
        {"an Int delay", NodeRole::Delay, {Int(3)}, 3.0f, 0},
        {"a Text delay: one second", NodeRole::Delay, {Text("x")}, 1.0f, 0},
        {"no input: one second", NodeRole::Delay, {}, 1.0f, 0},
        {"a sound of another entity", NodeRole::AudioWait, {Id(12)}, 0.0f, 12},
        {"Id 0: self", NodeRole::AudioWait, {Id(0)}, 0.0f, kSelf},
        {"an Int is no entity: self", NodeRole::AnimatorWait, {Int(12)}, 0.0f, kSelf},
        {"no input: self", NodeRole::AnimatorWait, {}, 0.0f, kSelf},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VisualScriptLatentWait wait = VisualScript::StartWait(row.role, row.inputs, kSelf, {40, 41});
        EXPECT_EQ(wait.remaining, row.remaining);
        EXPECT_EQ(wait.entity, row.entity);
        EXPECT_EQ(wait.resumePin, 40u) << "the first execution output";
        EXPECT_TRUE(wait.waiting);
    }
    EXPECT_EQ(VisualScript::StartWait(NodeRole::Delay, {}, kSelf, {}).resumePin, 0u) << "no exit: none";
}

TEST(VisualScriptWaitsTest, EachWaitEndsWhenItsConditionHolds)
{
    EXPECT_EQ(VisualScript::WaitRole("Flow_Delay"), NodeRole::Delay);
    EXPECT_EQ(VisualScript::WaitRole("Audio_WaitComplete"), NodeRole::AudioWait);
    EXPECT_EQ(VisualScript::WaitRole("Animator_WaitComplete"), NodeRole::AnimatorWait);
    // A node type that does not wait maps to Body.
    EXPECT_EQ(VisualScript::WaitRole("Flow_Branch"), NodeRole::Body);

    ECS::World world;
    const ECS::Entity self = world.CreateEntity();
    const ECS::Entity speaker = world.CreateEntity();
    ECS::AudioSourceComponent source;
    source.isPlaying = true;
    world.AddComponent(speaker, source);

    VisualScriptLatentWait delay;
    delay.remaining = 1.0f;
    // The remaining time is carried in the wait itself: 1.0 less 0.6 is not yet over, and the next
    // step of 0.4 uses up the rest.
    EXPECT_FALSE(VisualScript::WaitFinished(world, self, NodeRole::Delay, delay, 0.6f));
    EXPECT_TRUE(VisualScript::WaitFinished(world, self, NodeRole::Delay, delay, 0.4f)) << "counted down to 0";

    VisualScriptLatentWait sound;
    sound.entity = speaker;
    EXPECT_FALSE(VisualScript::WaitFinished(world, self, NodeRole::AudioWait, sound, 0.1f)) << "still playing";
    // Changed on the component in the world, because that is where WaitFinished looks the sound
    // up.
    world.GetComponent<ECS::AudioSourceComponent>(speaker)->isPlaying = false;
    EXPECT_TRUE(VisualScript::WaitFinished(world, self, NodeRole::AudioWait, sound, 0.1f));
    sound.entity = ECS::kNullEntity;
    EXPECT_TRUE(VisualScript::WaitFinished(world, self, NodeRole::AudioWait, sound, 0.1f)) << "self has no source";
    EXPECT_TRUE(VisualScript::WaitFinished(world, self, NodeRole::AnimatorWait, sound, 0.1f)) << "nor an animator";
    // The same wait has just ended under both other roles; under Body it is not reported as
    // finished.
    EXPECT_FALSE(VisualScript::WaitFinished(world, self, NodeRole::Body, sound, 0.1f));
}

} // namespace
