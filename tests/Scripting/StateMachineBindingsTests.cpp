/*
 * Runs one script that builds and drives a state machine, then checks the result from two sides:
 * the lines the script traced and the component left in the world. Entity ids are pasted into the
 * script as numbers, so script and test speak of the same two entities, one with the component and
 * one without. The world reaches the bindings as a pointer in the host's services, which the test
 * lends and the teardown takes back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptTestFixture.h"

namespace Orvek::Scripting::Testing {
namespace {

class StateMachineBindingsTest : public ScriptFixture {
protected:
    void TearDown() override
    {
        // The world was a local of the test body and is already destroyed here, so its pointer
        // must go before the base teardown runs.
        host.Services().world = nullptr;
        ScriptFixture::TearDown();
    }
};

TEST_F(StateMachineBindingsTest, ScriptsBuildAndDriveTheMachine)
{
    ECS::World world;
    host.Services().world = &world;
    const ECS::Entity e = world.CreateEntity();
    const ECS::Entity bare = world.CreateEntity();
    world.AddComponent(e, ECS::StateMachineComponent{});
    const std::string id = std::to_string(e);
    const std::vector<std::string> traced = RunSnippet(
        "uint64 e = " + id + "; uint64 bare = " + std::to_string(bare) +
        ";\n"
        "SM_AddState(e, \"Idle\"); SM_AddState(e, \"Run\"); SM_AddState(e, \"Idle\");\n"
        "SM_AddState(bare, \"Idle\");\n"
        "Trace(SM_GetCurrentState(e) + \" \" + SM_HasState(e, \"idle\") + \" \" + SM_HasState(bare, \"Idle\"));\n"
        "SM_AddTransition(e, \"Idle\", \"Run\"); SM_AddTransition(e, \"Nope\", \"Run\");\n"
        "SM_SetState(e, \"Run\"); SM_SetState(e, \"Run\");\n"
        "Trace(SM_GetPreviousState(e) + \" \" + SM_GetCurrentState(e) + \" \" + SM_GetStateTime(e));\n"
        "SM_SendTrigger(e, \"jump\"); SM_SendTrigger(e, \"jump\");\n"
        "SM_SetBool(e, \"b\", true); SM_SetFloat(e, \"f\", 1.5); SM_SetInt(e, \"i\", -4);\n"
        "Trace(\"\" + SM_GetBool(e, \"b\") + SM_GetFloat(e, \"f\") + SM_GetInt(e, \"i\") + SM_GetInt(e, \"unset\"));\n"
        "SM_SetOnEnter(e, \"Run\", \"StartRunning\"); SM_SetOnExit(e, \"Ghost\", \"X\");\n"
        "Trace(SM_GetOnEnter(e, \"Run\") + \"|\" + SM_GetOnUpdate(e, \"Run\") + \"|\" + SM_GetOnExit(e, "
        "\"Ghost\"));\n");
    // Setting Run twice leaves Idle as the previous state. The third entry is true, 1.5, -4 and
    // the 0 of an unset integer run together.
    EXPECT_EQ(traced, (std::vector<std::string>{"Idle false false", "Idle Run 0", "true1.5-40", "StartRunning||"}));
    const auto* machine = world.GetComponent<ECS::StateMachineComponent>(e);
    EXPECT_EQ(machine->states.size(), 2u);
    // The transition from the unknown state Nope was dropped.
    EXPECT_EQ(machine->states[0].transitions.size(), 1u);
    // Sending one trigger twice stores two entries, whereas the repeated Idle state was dropped.
    EXPECT_EQ(machine->triggers.size(), 2u);
    EXPECT_EQ(machine->intParams.count("unset"), 0u) << "a getter adds nothing";
    EXPECT_FALSE(world.HasComponent<ECS::StateMachineComponent>(bare));
}

} // namespace
} // namespace Orvek::Scripting::Testing
