#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;

const fs::path kPlatformerGame = fs::path(ORVEK_TEST_FIXTURES) / "platformer-game";

bool IsRed(const PlayerTesting::MeanColour& c) { return c.r > 120.0 && c.r > std::max(c.g, c.b) + 60.0; }
bool IsGreen(const PlayerTesting::MeanColour& c) { return c.g > 120.0 && c.g > std::max(c.r, c.b) + 60.0; }

class PlatformerGameTest : public PlayerTesting::GameTest {};

// The hero (red, 2 x 2, a platformer controller and no body of its own) starts 4 m up and comes to stand on the
// green static floor 3 m down: its colour sits right above the floor's, below the middle of the window.
TEST_F(PlatformerGameTest, APlatformerFallsOntoTheFloorAndStaysLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kPlatformerGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        const auto hero = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.48, 0.60, 0.04, 0.05);
        };
        const auto floor = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.48, 0.74, 0.04, 0.03);
        };
        const auto start = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.48, 0.13, 0.04, 0.06);
        };
        const auto standing = [&](const Orvek::DecodedImage& image) {
            return IsRed(hero(image)) && IsGreen(floor(image)) && !IsRed(start(image));
        };
        Orvek::DecodedImage shot;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "shot.png", standing, shot))
            << "hero (" << hero(shot).r << ", " << hero(shot).g << ", " << hero(shot).b << "), floor (" << floor(shot).r
            << ", " << floor(shot).g << ", " << floor(shot).b << ")";
        // A second later it still stands there: the floor holds it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "later.png", standing, shot, 5.0));

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_EQ(CountOf(log, "Game controller found — free-fly camera disabled"), 1u) << log;
        EXPECT_EQ(CountOf(log, "[ERROR]"), 1u) << log;
        EXPECT_NE(log.find("No 3D physics backend available"), std::string::npos) << log;
    }
}

} // namespace
