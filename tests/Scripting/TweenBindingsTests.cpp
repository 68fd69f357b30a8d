/*
 * Starts tweens from a script and checks the entries they leave in the entity's tween component. A
 * starter returns the index of the entry it appended, and the setters and getters use that index
 * to reach the entry later. Nothing here advances time, so the checks see entries as they were
 * created. The second test repeats the calls with no world in the host's services and expects
 * plain defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptTestFixture.h"

namespace Orvek::Scripting::Testing {
namespace {

class TweenBindingsTest : public ScriptFixture {
protected:
    void TearDown() override
    {
        // Runs after the test body's local world is gone; the host must not carry that pointer
        // into the base teardown.
        host.Services().world = nullptr;
        ScriptFixture::TearDown();
    }
};

TEST_F(TweenBindingsTest, StartersAppendEntriesThatTheSettersAndGettersReach)
{
    ECS::World world;
    host.Services().world = &world;
    const ECS::Entity e = world.CreateEntity();
    ECS::MaterialComponent material;
    material.opacity = 0.25f;
    world.AddComponent(e, material);
    const std::string id = std::to_string(e);
    const std::vector<std::string> traced =
        RunSnippet("uint64 e = " + id +
                   ";\n"
                   "Trace(\"\" + Tween_Position(e, Vector3(1, 2, 3), 0, EASE_LINEAR));\n"
                   "Trace(\"\" + Tween_Float(e, 2, 5, 1, EASE_OUT_BOUNCE));\n"
                   "Trace(\"\" + Tween_Opacity(e, 0.75, -1, 300));\n"
                   "Tween_SetDelay(e, 1, -1); Tween_SetDelay(e, 2, 4); Tween_SetDelay(e, 3, 9);\n"
                   "Tween_SetOnComplete(e, 1, \"Done\");\n"
                   "Trace(\"\" + Tween_GetValue(e, 1) + \" \" + Tween_GetValue(e, 7));\n");
    // The last line reads 0 twice: entry 1 has not been advanced, although its start is 2, and
    // entry 7 does not exist.
    EXPECT_EQ(traced, (std::vector<std::string>{"0", "1", "2", "0 0"}));
    const auto& tweens = world.GetComponent<ECS::TweenComponent>(e)->tweens;
    ASSERT_EQ(tweens.size(), 3u);
    EXPECT_FLOAT_EQ(tweens[0].duration, 0.001f) << "no transform: start stays zero, duration the shortest";
    EXPECT_FLOAT_EQ(tweens[0].endValue.z, 3.0f);
    EXPECT_FLOAT_EQ(tweens[1].startValue.x, 2.0f);
    // EASE_OUT_BOUNCE must arrive as 23, so the script's enum and the stored easing have to keep
    // the same numbering.
    EXPECT_EQ(static_cast<int>(tweens[1].easing), 23);
    EXPECT_FALSE(tweens[1].useCurrentAsStart);
    EXPECT_EQ(tweens[1].onCompleteCallback, "Done");
    // The script asked for -1, which is raised to zero. The delay for index 3 falls past the last
    // entry and is ignored.
    EXPECT_FLOAT_EQ(tweens[1].delay, 0.0f);
    EXPECT_FLOAT_EQ(tweens[2].startValue.x, 0.25f) << "opacity starts from the material";
    // The easing is stored in 8 bits: 300 becomes 44.
    EXPECT_EQ(static_cast<int>(tweens[2].easing), 300 & 0xFF);
    EXPECT_FLOAT_EQ(tweens[2].delay, 4.0f);

    RunSnippet("Tween_StopAll(" + id + "); Trace(\"\" + Tween_GetValue(" + id + ", 0));");
    EXPECT_TRUE(world.GetComponent<ECS::TweenComponent>(e)->tweens.empty());
}

TEST_F(TweenBindingsTest, WithoutAWorldEveryFunctionAnswersItsDefault)
{
    host.Services().world = nullptr;
    // The three zeros are the answers of the three calls joined together; the two calls without a
    // result just have to return.
    EXPECT_EQ(
        RunSnippet("Trace(\"\" + Tween_Scale(5, Vector3(1, 1, 1), 1, EASE_IN_QUAD) + Tween_Color(5, Vector3(), 1, 0)"
                   " + Tween_GetValue(5, 0)); Tween_StopAll(5); Tween_SetDelay(5, 0, 1);"),
        (std::vector<std::string>{"000"}));
}

} // namespace
} // namespace Orvek::Scripting::Testing
