/*
 * Drives the quest, cinematic, pool and destruction functions from scripts and checks both the
 * traced answers and the state left in the real systems. Scripts reach those systems through
 * pointers in the host's services, which the fixture leaves unset so that a test can bind all of
 * them or just some. Most calls take effect at once, but destruction is queued as requests and
 * applied by the system's next update, so those tests look at the queue first and at the component
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "Gameplay/PoolSystem.h"
#include "Gameplay/QuestStateSystem.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsGameplay.h"
#include "Simulation/DestructionSystem.h"

namespace Orvek::Scripting::Testing {
namespace {

/// Records what reaches the quest system, so a call the bindings should stop is seen to be stopped.
class QuestSpy final : public IQuestControl {
public:
    void StartQuest(ECS::World*, const std::string& id) override { calls.push_back("start " + id); }
    void CompleteObjective(ECS::World*, const std::string& id, int32_t index) override
    {
        calls.push_back("complete " + id + " " + std::to_string(index));
    }
    void FailQuest(ECS::World*, const std::string& id) override { calls.push_back("fail " + id); }
    // Both queries answer true whatever the id, so this spy suits tests of what is passed on, not
    // tests of quest state.
    bool IsQuestActive(ECS::World*, const std::string&) const override { return true; }
    bool IsQuestComplete(ECS::World*, const std::string&) const override { return true; }
    std::vector<std::string> calls;
};

// Owns the World and the four systems, so their addresses stay valid for the whole test body.
// Binding them to the host is a separate step, done by BindAll or by hand.
class GameplayBindingsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The destruction system gets its World here, apart from the host's services, so its queue
        // can be inspected even in a test that does not bind it.
        destruction.Initialize(&world);
    }

    void TearDown() override
    {
        // Each pointer refers to an object that dies with the test, so all five are cleared before
        // the base teardown.
        host.Services().world = nullptr;
        host.Services().quests = nullptr;
        host.Services().cinematics = nullptr;
        host.Services().pools = nullptr;
        host.Services().destruction = nullptr;
        ScriptFixture::TearDown();
    }

    void BindAll()
    {
        host.Services().world = &world;
        host.Services().quests = &quests;
        host.Services().cinematics = &cinematics;
        host.Services().pools = &pools;
        host.Services().destruction = &destruction;
    }

    // Builds a quest with two open objectives: index 0 is "find" and index 1 is "return". The
    // status keeps its default, so a test that needs an active quest must start it or set the
    // status itself.
    ECS::Entity Quest(const std::string& id)
    {
        const ECS::Entity entity = world.CreateEntity();
        ECS::QuestStateComponent quest;
        quest.questId = id;
        quest.objectiveFlags = {{"find", false}, {"return", false}};
        world.AddComponent(entity, quest);
        return entity;
    }

    ECS::World world;
    Gameplay::QuestStateSystem quests;
    Gameplay::CinematicCameraSystem cinematics;
    Gameplay::PoolSystem pools;
    Simulation::DestructionSystem destruction;
};

TEST_F(GameplayBindingsTest, EveryFunctionTakesItsNullPathWithoutContexts)
{
    const ECS::Entity quest = Quest("q");
    // The quest is really active, so a binding that got through would trace true for
    // Quest_IsActive. The expected false can only come from the null path.
    world.GetComponent<ECS::QuestStateComponent>(quest)->status = ECS::QuestStatus::Active;
    const ECS::Entity crate = world.CreateEntity();
    world.AddComponent(crate, ECS::DestructibleComponent{});
    const std::string body = "Quest_Start(\"q\"); Quest_CompleteObjective(\"q\", 0); Quest_Fail(\"q\");"
                             "Trace(\"\" + Quest_IsActive(\"q\") + Quest_IsComplete(\"q\") + Cinematic_IsPlaying());"
                             "Cinematic_Play(1); Cinematic_Stop(1);"
                             "Trace(\"\" + Pool_Acquire(\"p\")); Pool_Release(\"p\", 1);"
                             "Destructible_Destroy(" +
                             std::to_string(crate) + ", 0, 1, 0, 5); Destructible_ApplyDamage(" +
                             std::to_string(crate) + ", 1); Destructible_ApplyDamageAt(" + std::to_string(crate) +
                             ", 1, 0, 0, 0);";
    // The World alone reaches none of the services; the services alone work only where they need no World.
    host.Services().world = &world;
    EXPECT_EQ(RunSnippet(body), (std::vector<std::string>{"falsefalsefalse", "0"}));
    // The second half turns the setup round: quests and cinematics are bound but the World is not,
    // and the same script must give the same answers.
    host.Services().world = nullptr;
    host.Services().quests = &quests;
    host.Services().cinematics = &cinematics;
    EXPECT_EQ(RunSnippet(body), (std::vector<std::string>{"falsefalsefalse", "0"}));
    // The script called both start and fail on this quest, so an unchanged status shows that
    // neither call got through in the two runs.
    EXPECT_EQ(world.GetComponent<ECS::QuestStateComponent>(quest)->status, ECS::QuestStatus::Active);
    EXPECT_TRUE(destruction.PendingRequests().empty());
}

TEST_F(GameplayBindingsTest, QuestsStartCompleteAndFail)
{
    BindAll();
    const ECS::Entity quest = Quest("relic");
    // One script walks the quest through its states: active after the start, then neither active
    // nor complete after the failure. An id that no quest has reads as inactive.
    EXPECT_EQ(RunSnippet("Quest_Start(\"relic\"); Trace(\"\" + Quest_IsActive(\"relic\"));"
                         "Quest_CompleteObjective(\"relic\", 1); Quest_CompleteObjective(\"relic\", -1);"
                         "Quest_Fail(\"relic\"); Trace(\"\" + Quest_IsActive(\"relic\") + Quest_IsComplete(\"relic\"));"
                         "Trace(\"\" + Quest_IsActive(\"other\"));"),
              (std::vector<std::string>{"true", "falsefalse", "false"}));
    const auto* state = world.GetComponent<ECS::QuestStateComponent>(quest);
    EXPECT_EQ(state->status, ECS::QuestStatus::Failed);
    // Index 1 was completed before the quest failed, and failing does not clear it. Objective 0
    // stays open, so the -1 call did not fall back to the first entry.
    EXPECT_TRUE(state->objectiveFlags[1].complete);
    EXPECT_FALSE(state->objectiveFlags[0].complete);

    QuestSpy spy;
    // The spy replaces the real system because unchanged flags alone would not tell whether the
    // binding or the system refused the negative index.
    host.Services().quests = &spy;
    RunSnippet("Quest_CompleteObjective(\"relic\", -1); Quest_CompleteObjective(\"relic\", 0);");
    EXPECT_EQ(spy.calls, std::vector<std::string>{"complete relic 0"}) << "a negative index stops at the binding";
}

TEST_F(GameplayBindingsTest, PoolsHandOutReleaseAndHandOutAgain)
{
    BindAll();
    const ECS::Entity a = world.CreateEntity();
    const ECS::Entity b = world.CreateEntity();
    pools.RegisterPool("bullets", {a, b});
    // The script runs this release twice in a row, to see what a duplicate does to the pool.
    const std::string release = "Pool_Release(\"bullets\", " + std::to_string(b) + ");";
    // Entities are handed out from the end of the registered list, so b comes before a. The third
    // request finds the pool empty and gives 0, as does the name of a pool that was not
    // registered.
    EXPECT_EQ(RunSnippet("Trace(\"\" + Pool_Acquire(\"bullets\")); Trace(\"\" + Pool_Acquire(\"bullets\"));"
                         "Trace(\"\" + Pool_Acquire(\"bullets\")); Trace(\"\" + Pool_Acquire(\"none\"));" +
                         release + release + "Trace(\"\" + Pool_Acquire(\"bullets\"));"),
              (std::vector<std::string>{std::to_string(b), std::to_string(a), "0", "0", std::to_string(b)}));
    // After the double release and one acquire, no entity is free and two are in use. Had the
    // second release put b in the list again, one would still be free and b could be handed out
    // twice.
    EXPECT_EQ(pools.FreeCount("bullets"), 0u);
    EXPECT_EQ(pools.InUseCount("bullets"), 2u);
}

TEST_F(GameplayBindingsTest, ACinematicNeedsTwoWaypointsToPlay)
{
    BindAll();
    const ECS::Entity single = world.CreateEntity();
    ECS::CinematicCameraComponent one;
    one.waypoints.resize(1);
    world.AddComponent(single, one);
    const ECS::Entity path = world.CreateEntity();
    ECS::CinematicCameraComponent two;
    two.waypoints.resize(2);
    world.AddComponent(path, two);
    const std::string s = std::to_string(single);
    const std::string p = std::to_string(path);
    // The camera with one waypoint is tried first, while nothing is playing, so a false answer
    // belongs to that camera alone. The order must stay, or a path already playing would hide the
    // result.
    EXPECT_EQ(RunSnippet("Cinematic_Play(" + s + "); Trace(\"\" + Cinematic_IsPlaying());" + "Cinematic_Play(" + p +
                         "); Trace(\"\" + Cinematic_IsPlaying());" + "Cinematic_Stop(" + p +
                         "); Trace(\"\" + Cinematic_IsPlaying());"),
              (std::vector<std::string>{"false", "true", "false"}));
}

TEST_F(GameplayBindingsTest, DestructiblesAreDamagedAndDestroyedOnTheNextUpdate)
{
    BindAll();
    const ECS::Entity crate = world.CreateEntity();
    ECS::DestructibleComponent sturdy;
    sturdy.health = 10.0f;
    // With this off, the hit has to use up the health before the crate breaks. The damage of 10
    // below equals the health exactly, which tests the limit itself.
    sturdy.destroyOnHit = false;
    world.AddComponent(crate, sturdy);
    ECS::TransformComponent at;
    at.position = {1.0f, 2.0f, 3.0f};
    world.AddComponent(crate, at);
    const ECS::Entity loose = world.CreateEntity();
    world.AddComponent(loose, ECS::DestructibleComponent{});
    const std::string c = std::to_string(crate);
    const std::string l = std::to_string(loose);

    RunSnippet("Destructible_ApplyDamageAt(" + c + ", 10, 4, 5, 6); Destructible_ApplyDamage(0, 5);");
    // One request, not two: the damage aimed at entity 0 queues nothing. The size is asserted
    // because the lines below index into the list.
    ASSERT_EQ(destruction.PendingRequests().size(), 1u);
    EXPECT_FLOAT_EQ(destruction.PendingRequests()[0].force, 20.0f);
    // The point comes from the call, not from the crate's transform at 1, 2, 3. The script gave no
    // direction, so the request points straight down.
    EXPECT_EQ(destruction.PendingRequests()[0].impactPoint, (Math::Vector3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(destruction.PendingRequests()[0].direction, (Math::Vector3{0.0f, -1.0f, 0.0f}));
    EXPECT_FALSE(world.GetComponent<ECS::DestructibleComponent>(crate)->isDestroyed) << "waits for the update";
    // One update applies the queued request and empties the queue, which is why the next count
    // starts again from zero.
    destruction.Update(1.0f / 60.0f);
    EXPECT_TRUE(world.GetComponent<ECS::DestructibleComponent>(crate)->isDestroyed);
    EXPECT_EQ(world.GetComponent<ECS::DestructibleComponent>(crate)->health, 0.0f);

    // A float ends near 3.4e38, so 1e38 times 10 overflows to infinity inside the script. That is
    // how a non-finite force is produced without a literal for it.
    RunSnippet("float big = 1e38f; Destructible_Destroy(" + l + ", 0, 1, 0, 7); Destructible_Destroy(" + l +
               ", 0, 1, 0, big * 10); Destructible_ApplyDamage(" + l + ", 0);");
    // All three requests name the same entity and all are kept, so duplicates are not merged while
    // they wait.
    ASSERT_EQ(destruction.PendingRequests().size(), 3u);
    EXPECT_EQ(destruction.PendingRequests()[0].impactPoint, Math::Vector3{}) << "no transform: the origin";
    EXPECT_EQ(destruction.PendingRequests()[0].force, 7.0f);
    EXPECT_EQ(destruction.PendingRequests()[1].force, 0.0f) << "an infinite force counts as 0";
    EXPECT_EQ(destruction.PendingRequests()[2].force, 5.0f) << "destroyed on any hit";
}

} // namespace
} // namespace Orvek::Scripting::Testing
