#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kScriptApiGame = fs::path(ORVEK_TEST_FIXTURES) / "script-api-game";

class ScriptApiGameTest : public PlayerTesting::GameTest {};

// The fixture's script finds the glowing box by its tag and moves it from far off to the centre of the view,
// warms the "Lamp", creates 300 entities in one frame (256 are allowed) and destroys them in the next.
TEST_F(ScriptApiGameTest, SceneAndComponentFunctionsLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kScriptApiGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "Director sees ", 60.0)) << player.Log();

        // The box glows in the middle of the window (it starts far off to the side); the corners stay dark.
        const auto centre = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.45, 0.42, 0.1, 0.16);
        };
        const auto corner = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.02, 0.02, 0.1, 0.1);
        };
        const auto side = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.15, 0.45, 0.1, 0.1);
        };
        Orvek::DecodedImage shot;
        const bool seen = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) {
                const PlayerTesting::MeanColour c = centre(image);
                const PlayerTesting::MeanColour k = corner(image);
                const PlayerTesting::MeanColour d = side(image);
                return c.r > k.r + 100.0 && c.g > k.g + 100.0 && c.b > k.b + 60.0 && c.g > d.g + 100.0;
            },
            shot);
        const PlayerTesting::MeanColour c = centre(shot);
        const PlayerTesting::MeanColour k = corner(shot);
        const PlayerTesting::MeanColour d = side(shot);
        EXPECT_TRUE(seen) << "centre (" << c.r << ", " << c.g << ", " << c.b << "), corner (" << k.r << ", " << k.g
                          << ", " << k.b << "), side (" << d.r << ", " << d.g << ", " << d.b << ")";

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Included 'scripts/orvek_api/spawning.as' (orvek_api directory)"), std::string::npos) << log;
        EXPECT_NE(log.find("Director moved box 3 and lit the lamp 2 in 1, 0.9, 0.7"), std::string::npos) << log;
        EXPECT_NE(log.find("Director spawned 256 of 300"), std::string::npos) << log;
        // One line per refused call, 44 in one frame: a burst, which the log keeps whole.
        EXPECT_EQ(CountOf(log, "Scene_InstantiateAt: per-frame entity creation cap (256) reached"), 44u) << log;
        EXPECT_NE(log.find("Director sees 4 entities, first spawned valid: false"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
