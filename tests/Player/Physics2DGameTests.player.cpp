/*
 * Plays the 2D physics fixture in the real player and judges the crate's fall by the mean colour
 * of two small window regions. Screenshots are taken until the picture fits or time runs out; then
 * the player is closed and its log searched for the Box2D start-up lines. The pictures need a
 * running player, the log checks a finished one.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

const fs::path kPhysics2DGame = fs::path(ORVEK_TEST_FIXTURES) / "physics2d-game";

// Red must lead the stronger of the other channels by 60, so white and yellow fail: (200, 130, 40)
// passes, (200, 150, 40) does not.
bool IsRed(const PlayerTesting::MeanColour& c) { return c.r > 120.0 && c.r > std::max(c.g, c.b) + 60.0; }

class Physics2DGameTest : public PlayerTesting::GameTest {};

// The crate (red, 2 x 2) starts 4 m up and comes to rest on the green ground 3 m down; the camera 10 m away
// sees 11.5 m of height, so the crate starts in the upper fifth of the window and rests below the middle.
TEST_F(Physics2DGameTest, ACrateFallsOntoTheGroundAndRestsLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kPhysics2DGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        // The middle row, 0.63, lies (0.63 - 0.5) * 11.5 = 1.5 m below the centre, inside the
        // resting crate.
        const auto restSpot = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.48, 0.60, 0.04, 0.06);
        };
        // Row 0.16 lies 3.9 m above the centre, inside the crate before it falls. Without this
        // check, a red column covering both spots would pass.
        const auto startSpot = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.48, 0.13, 0.04, 0.06);
        };
        Orvek::DecodedImage shot;
        const bool rested = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) { return IsRed(restSpot(image)) && !IsRed(startSpot(image)); }, shot);
        const PlayerTesting::MeanColour rest = restSpot(shot);
        const PlayerTesting::MeanColour start = startSpot(shot);
        EXPECT_TRUE(rested) << "rest spot (" << rest.r << ", " << rest.g << ", " << rest.b << ") should be the crate, "
                            << "start spot (" << start.r << ", " << start.g << ", " << start.b << ") background";

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Created 2D physics backend: Box2D"), std::string::npos) << log;
        EXPECT_NE(log.find("Box2D Physics initialized (sub-steps: 4)"), std::string::npos) << log;
        // Exactly one error is tolerated, so a second one fails the run.
        EXPECT_EQ(CountOf(log, "[ERROR]"), 1u) << log;
        EXPECT_NE(log.find("No 3D physics backend available"), std::string::npos) << log;
    }
}

} // namespace
