#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::MeanColour;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kWorldObjectsGame = fs::path(ORVEK_TEST_FIXTURES) / "world-objects-game";

// The camera 14 m away with a 60 degree view sees x from -14.37 to 14.37 and y from -8.08 to 8.08. The red
// fluid's box spans x -9 to -3 and y -3 to 3; its source sits at the bottom middle and the fluid rises from it.
constexpr double kHalfAcross = 14.3696;
constexpr double kHalfDown = 8.0829;

/// The mean colour of a box of world units at z = 0 (left, bottom, right, top).
MeanColour Area(const Orvek::DecodedImage& image, double left, double bottom, double right, double top)
{
    return PlayerTesting::RegionMean(image, 0.5 + 0.5 * left / kHalfAcross, 0.5 - 0.5 * top / kHalfDown,
                                     0.5 * (right - left) / kHalfAcross, 0.5 * (top - bottom) / kHalfDown);
}

/// How much redder than green and blue an area is.
double Redness(const MeanColour& c) { return c.r - 0.5 * (c.g + c.b); }

struct Look {
    double low, high, beside;
};

Look LookAt(const Orvek::DecodedImage& image)
{
    return {Redness(Area(image, -7.0, -2.9, -5.0, -1.5)), Redness(Area(image, -7.5, 0.5, -4.5, 2.9)),
            Redness(Area(image, -13.0, -2.9, -10.0, 2.9)) + Redness(Area(image, -2.0, -2.9, -0.5, 2.9))};
}

class WorldObjectsGameTest : public PlayerTesting::GameTest {};

TEST_F(WorldObjectsGameTest, FluidRisesInItsBoxBoxesFollowTheirGravityAndScriptsReadTheObjects)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kWorldObjectsGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        // First the fluid shows near its source only, then it fills the upper half of its box; never beside it.
        Orvek::DecodedImage shot;
        const bool early = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "early.png",
            [](const Orvek::DecodedImage& image) {
                const Look look = LookAt(image);
                return look.low > 60.0 && look.beside < 2.0;
            },
            shot);
        const Look first = LookAt(shot);
        EXPECT_TRUE(early) << "low " << first.low << ", high " << first.high << ", beside " << first.beside;
        const bool risen = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "late.png",
            [&first](const Orvek::DecodedImage& image) {
                const Look look = LookAt(image);
                return look.high > first.high + 40.0 && look.beside < 2.0;
            },
            shot, 30.0);
        const Look later = LookAt(shot);
        EXPECT_TRUE(risen) << "high " << first.high << " then " << later.high << ", beside " << later.beside;

        ASSERT_TRUE(WaitForLog(player, "WorldProbe: riser", 60.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("WorldProbe: conveyor speed 4.5"), std::string::npos) << log;
        EXPECT_NE(log.find("WorldProbe: platform waypoints 3"), std::string::npos) << log;
        EXPECT_NE(log.find("WorldProbe: riser rose, faller fell"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
