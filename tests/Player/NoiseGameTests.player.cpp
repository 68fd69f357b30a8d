#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::MeanColour;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kNoiseGame = fs::path(ORVEK_TEST_FIXTURES) / "noise-game";

// The camera 12 m away sees x from -12.3 to 12.3 and y from -6.9 to 6.9. The script puts the glowing marker at
// x = 16 * Perlin2D(0.5, 0.25, 0) = 4, y = 3; two columns of white particles rise from y = -6 at x = -6 (inside a
// swirling field) and x = 8 (inside a field that leaves particles alone).
constexpr double kUnitsAcross = 24.6;
constexpr double kUnitsDown = 13.86;

double ScreenX(double x) { return 0.5 + x / kUnitsAcross; }
double ScreenY(double y) { return 0.5 - y / kUnitsDown; }

double Brightness(const MeanColour& c) { return c.r + c.g + c.b; }

/// The mean brightness of a box of world units (centre x, y; half sizes).
double BoxBrightness(const Orvek::DecodedImage& image, double x, double y, double halfWidth, double halfHeight)
{
    const double left = ScreenX(x - halfWidth);
    const double top = ScreenY(y + halfHeight);
    return Brightness(
        PlayerTesting::RegionMean(image, left, top, 2.0 * halfWidth / kUnitsAcross, 2.0 * halfHeight / kUnitsDown));
}

/// The particles' light beside a column, 1 to 3 m off its axis on both sides, along its rise.
double BesideColumn(const Orvek::DecodedImage& image, double x)
{
    return 0.5 * (BoxBrightness(image, x - 2.0, -3.0, 1.0, 2.5) + BoxBrightness(image, x + 2.0, -3.0, 1.0, 2.5));
}

double OnColumn(const Orvek::DecodedImage& image, double x) { return BoxBrightness(image, x, -3.0, 0.3, 2.5); }

double Background(const Orvek::DecodedImage& image) { return BoxBrightness(image, 0.0, -3.0, 1.0, 2.5); }

struct Look {
    double marker, markerAside, swirlBeside, straightOn, straightBeside, background;
};

Look LookAt(const Orvek::DecodedImage& image)
{
    return {BoxBrightness(image, 4.0, 3.0, 0.4, 0.4),
            BoxBrightness(image, 0.0, 3.0, 0.4, 0.4),
            BesideColumn(image, -6.0),
            OnColumn(image, 8.0),
            BesideColumn(image, 8.0),
            Background(image)};
}

class NoiseGameTest : public PlayerTesting::GameTest {};

TEST_F(NoiseGameTest, ScriptsGraphsAndCurlFieldsSampleTheSameNoiseLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kNoiseGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "Noise checks: ", 60.0)) << player.Log();

        // The marker shows where the noise put it; the swirled column spreads sideways, the other stays a line.
        Orvek::DecodedImage shot;
        const bool seen = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [](const Orvek::DecodedImage& image) {
                const Look look = LookAt(image);
                return look.marker > look.markerAside + 150.0 && look.swirlBeside > look.background + 6.0 &&
                       look.straightOn > look.background + 30.0 && look.straightBeside < look.background + 2.0;
            },
            shot);
        const Look look = LookAt(shot);
        EXPECT_TRUE(seen) << "marker " << look.marker << " beside it " << look.markerAside << ", swirl beside "
                          << look.swirlBeside << ", straight on " << look.straightOn << " beside "
                          << look.straightBeside << ", background " << look.background;

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Noise checks: 23 passed, 0 failed"), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, "[VisualScript] 0.250000"), 2u) << log;
        EXPECT_EQ(CountOf(log, "[VisualScript] 0.253968"), 1u) << log;
        EXPECT_EQ(CountOf(log, "[VisualScript] -0.298153"), 1u) << log;
        EXPECT_EQ(CountOf(log, "[VisualScript] 0.508624"), 1u) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
