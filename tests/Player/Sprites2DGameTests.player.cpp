#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::MeanColour;
using PlayerTesting::PlayerProcess;

const fs::path kSpritesGame = fs::path(ORVEK_TEST_FIXTURES) / "sprites2d-game";

bool IsRed(const MeanColour& c) { return c.r > 100.0 && c.r > std::max(c.g, c.b) + 60.0; }
bool IsYellow(const MeanColour& c) { return c.r > 100.0 && c.g > 100.0 && c.b + 60.0 < std::min(c.r, c.g); }
bool IsMagenta(const MeanColour& c) { return c.r > 100.0 && c.b > 100.0 && c.g + 60.0 < std::min(c.r, c.b); }
bool IsBlue(const MeanColour& c) { return c.b > 60.0 && c.b > std::max(c.r, c.g) + 20.0; }

std::string Describe(const char* what, const MeanColour& c)
{
    return std::string(what) + " (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

class Sprites2DGameTest : public PlayerTesting::GameTest {};

// The camera 10 m away sees 20.5 x 11.5 m: the red crate sprite upper left, the yellow and magenta tiles of the
// floor below the middle, the blue pond (a water volume stood up to face the camera) upper right.
TEST_F(Sprites2DGameTest, ASpriteATilemapAndAWaterVolumeShowLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kSpritesGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        const auto crate = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.235, 0.30, 0.04, 0.05);
        };
        const auto yellowTile = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.435, 0.74, 0.03, 0.04);
        };
        const auto magentaTile = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.535, 0.74, 0.03, 0.04);
        };
        const auto pond = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.725, 0.26, 0.04, 0.05);
        };
        Orvek::DecodedImage shot;
        const bool shown = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) {
                return IsRed(crate(image)) && IsYellow(yellowTile(image)) && IsMagenta(magentaTile(image)) &&
                       IsBlue(pond(image));
            },
            shot);
        EXPECT_TRUE(shown) << Describe("crate", crate(shot)) << ", " << Describe("yellow tile", yellowTile(shot))
                           << ", " << Describe("magenta tile", magentaTile(shot)) << ", "
                           << Describe("pond", pond(shot));

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Created water surface mesh for entity"), std::string::npos) << log;
        EXPECT_NE(log.find("(4 x 3)"), std::string::npos) << log;
        EXPECT_EQ(log.find("Validation Error"), std::string::npos) << log;
    }
}

} // namespace
