/*
 * Restarts a level and checks that scripts and visual-script graphs then hold the physics
 * back-ends made by the restart, not the destroyed ones. SetUp hands the services out once with
 * BindScriptServices; no test binds again, so RestartLevel has to pass the new pointers on by
 * itself. Two script hosts are in play: the player's ScriptService, whose Services are inspected,
 * and the fixture's host, which runs the snippet.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ContentService.h"
#include "GamePlayer.h"
#include "Math/Vector2.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "SceneLoading.h"
#include "ScriptService.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptTestFixture.h"
#include "VisualScript/VisualScriptSystem.h"
#include "VisualScriptService.h"
#include "WorldService.h"

namespace {

/// A player with both back-ends (no start scene) beside a script host with the script API.
class LevelRestartTest : public Orvek::Scripting::Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Back-end 0 and project mode 2 are both in range, and the tests rely on this choice
        // giving a 2D and a 3D back-end together.
        services.Get<ContentService>().ParseManifestJson(nlohmann::json{{"physicsBackend", 0}, {"projectMode", 2}});
        services.Get<WorldService>().CreateWorldAndRenderSystem();
        services.Get<Physics3DService>().CreateBackend();
        services.Get<Physics2DService>().CreateBackend();
        // As the splash end hands them out.
        BindScriptServices(services);
    }

    // Undoes SetUp from its end: the script services are cleared while the World still exists,
    // then the render system goes before the World, and the base fixture comes last.
    void TearDown() override
    {
        ClearScriptServices(services);
        services.Get<WorldService>().ShutdownRenderSystem();
        services.Get<WorldService>().DestroyWorld();
        ScriptFixture::TearDown();
    }

    // player must stay above services: members are initialised in declaration order, and the
    // reference is taken from player.
    GamePlayer player;
    PlayerServices& services = player.Services();
};

TEST_F(LevelRestartTest, TheScriptsReachTheNewBackEndsAfterARestart)
{
    const Orvek::Physics::IPhysicsBackend2D* before = services.Get<Physics2DService>().Backend();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(services.Get<Physics3DService>().Backend(), nullptr);
    ASSERT_TRUE(RestartLevel(services));
    Orvek::Physics::IPhysicsBackend2D* after = services.Get<Physics2DService>().Backend();
    ASSERT_NE(after, nullptr);
    const Orvek::Scripting::ScriptServices& handed = services.Get<ScriptService>().Engine()->Services();
    EXPECT_EQ(handed.physics, services.Get<Physics3DService>().Backend());
    EXPECT_EQ(handed.physics2D, after);

    // The gravity a script sets lands on the back-end the player now steps, not on the destroyed one: the
    // fixture's host runs the script with what the player's host was handed.
    host.Services() = handed;
    // The trace joins two answers: -2 is the gravity read back through the 2D back-end, and false
    // is the 3D ray, which has nothing to hit as the test adds no body.
    EXPECT_EQ(RunSnippet("Physics2D_SetGravity(Vector2(0, -2)); Trace('' + Physics2D_GetGravity().y + ' ' + "
                         "Physics_Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), 10));"),
              std::vector<std::string>{"-2 false"});
    // Asked of the back-end directly, so a value kept only on the script side would not pass.
    EXPECT_FLOAT_EQ(after->GetGravity().y, -2.0f);
}

TEST_F(LevelRestartTest, TheVisualScriptsGetTheNewBackEndsToo)
{
    // Bound by the fixture as the splash end binds them; every restart makes new back-ends before the old ones go.
    const Orvek::Scripting::ScriptServices& bound = services.Get<VisualScriptService>().System().Executor().Services();
    // bound is taken before the restart and read again after it, so the checks below pass only if
    // the executor keeps the same ScriptServices object and the restart changes what it holds.
    EXPECT_EQ(bound.physics, services.Get<Physics3DService>().Backend());
    ASSERT_TRUE(RestartLevel(services));
    EXPECT_EQ(bound.physics, services.Get<Physics3DService>().Backend());
    EXPECT_EQ(bound.physics2D, services.Get<Physics2DService>().Backend());
    EXPECT_NE(bound.streaming, nullptr);
    EXPECT_EQ(bound.scenes, nullptr);
}

// One value for both: the graphs see every service the scripts see, the scene manager alone left out.
TEST_F(LevelRestartTest, TheScriptsAndTheGraphsAreHandedTheSameServices)
{
    const Orvek::Scripting::ScriptServices& graphs = services.Get<VisualScriptService>().System().Executor().Services();
    const Orvek::Scripting::ScriptServices& scripts = services.Get<ScriptService>().Engine()->Services();
    EXPECT_NE(scripts.scenes, nullptr);
    EXPECT_EQ(graphs.scenes, nullptr);
    // const void* lets pointers of different types share one table. A failure prints the position
    // in this table, with world as 0.
    const std::vector<std::pair<const void*, const void*>> same = {
        {graphs.world, scripts.world},
        {graphs.physics, scripts.physics},
        {graphs.physics2D, scripts.physics2D},
        {graphs.network, scripts.network},
        {graphs.networkEntities, scripts.networkEntities},
        {graphs.rpcs, scripts.rpcs},
        {graphs.streaming, scripts.streaming},
        {graphs.audio, scripts.audio},
        {graphs.audioGraph, scripts.audioGraph},
        {graphs.saves, scripts.saves},
        {graphs.pools, scripts.pools},
        {graphs.weather, scripts.weather},
        {graphs.water, scripts.water},
        {graphs.hud, scripts.hud},
        {graphs.subtitles, scripts.subtitles},
        {graphs.announcer, scripts.announcer},
        {graphs.scriptCalls, scripts.scriptCalls},
        {graphs.postProcess, scripts.postProcess},
    };
    for (std::size_t i = 0; i < same.size(); ++i) {
        EXPECT_EQ(same[i].first, same[i].second) << "member " << i;
    }
    // Equal pairs could both be null, so these must also be set. physics, physics2D, audioGraph
    // and postProcess are left out: this test compares them but does not require them.
    const std::vector<const void*> handed = {
        scripts.world, scripts.network,   scripts.networkEntities, scripts.rpcs,       scripts.streaming,
        scripts.audio, scripts.saves,     scripts.pools,           scripts.weather,    scripts.water,
        scripts.hud,   scripts.subtitles, scripts.announcer,       scripts.scriptCalls};
    for (std::size_t i = 0; i < handed.size(); ++i) {
        EXPECT_NE(handed[i], nullptr) << "handed member " << i;
    }
}

} // namespace
