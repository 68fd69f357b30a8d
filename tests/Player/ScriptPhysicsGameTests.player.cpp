#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kScriptPhysicsGame = fs::path(ORVEK_TEST_FIXTURES) / "script-physics-game";

class ScriptPhysicsGameTest : public PlayerTesting::GameTest {};

// A game with both back-ends: a 3D crate and a 2D crate fall onto their grounds, and the fixture's script casts
// a ray below each once they rest and names what it hit; it also names the Jump action.
TEST_F(ScriptPhysicsGameTest, ScriptsCastRaysIn3DAnd2DAndReadTheActions)
{
    PlayerTesting::GameRun run(kScriptPhysicsGame, false);
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    ASSERT_TRUE(WaitForLog(player, "Probe: the 2D ray below the crate hit", 90.0)) << player.Log();

    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_NE(log.find("AngelScript bindings registered successfully"), std::string::npos) << log;
    EXPECT_NE(log.find("Probe: the jump action is named Jump"), std::string::npos) << log;
    EXPECT_NE(log.find("Probe: the 3D ray below the crate hit Ground 3D"), std::string::npos) << log;
    EXPECT_NE(log.find("Probe: the 2D ray below the crate hit Ground 2D"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

} // namespace
