#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "PrivateDisplay.h"
#include "Support/PackWriter.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

const fs::path kPhysics2DGame = fs::path(ORVEK_TEST_FIXTURES) / "physics2d-game";

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WaitForLog(const PlayerProcess& player, const std::string& text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (player.Log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

bool IsRed(const PlayerTesting::MeanColour& c) { return c.r > 120.0 && c.r > std::max(c.g, c.b) + 60.0; }

// The crate (red, 2 x 2) starts 4 m up and comes to rest on the green ground 3 m down; the camera 10 m away
// sees 11.5 m of height, so the crate starts in the upper fifth of the window and rests below the middle.
TEST(Physics2DGameTest, ACrateFallsOntoTheGroundAndRestsLooseAndPacked)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        Orvek::Testing::TempFolder temp;
        if (packed) {
            Orvek::Testing::PackWriter pack;
            pack.AddFolder(kPhysics2DGame);
            pack.Add("_build/manifest.json", ReadText(kPhysics2DGame / "game.manifest"));
            ASSERT_TRUE(pack.WriteTo(temp / "game.orvpak"));
        } else {
            fs::copy(kPhysics2DGame, temp.Path(), fs::copy_options::recursive);
        }
        PlayerTesting::PrivateDisplay display;
        ASSERT_TRUE(display.Start()) << "Xvfb could not be started";
        PlayerProcess player(temp.Path());
        player.UseDisplay(display.Name());
        ASSERT_TRUE(player.Start());
        ASSERT_TRUE(player.WaitForWindow(60.0)) << ReadText(temp / "stderr.txt");
        ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();
        bool started = false;
        player.Tool("key Return", started);
        ASSERT_TRUE(started);

        const auto restSpot = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.48, 0.60, 0.04, 0.06);
        };
        const auto startSpot = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.48, 0.13, 0.04, 0.06);
        };
        Orvek::DecodedImage shot;
        const bool rested = PlayerTesting::ScreenshotUntil(
            player, temp / "shot.png",
            [&](const Orvek::DecodedImage& image) { return IsRed(restSpot(image)) && !IsRed(startSpot(image)); }, shot);
        const PlayerTesting::MeanColour rest = restSpot(shot);
        const PlayerTesting::MeanColour start = startSpot(shot);
        EXPECT_TRUE(rested) << "rest spot (" << rest.r << ", " << rest.g << ", " << rest.b << ") should be the crate, "
                            << "start spot (" << start.r << ", " << start.g << ", " << start.b << ") background";

        bool closed = false;
        player.Tool("close", closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(player.WaitForExit(60.0), 0);
        const std::string log = player.Log();
        EXPECT_NE(log.find("Created 2D physics backend: Box2D"), std::string::npos) << log;
        EXPECT_NE(log.find("Box2D Physics initialized (sub-steps: 4)"), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, "[ERROR]"), 1u) << log;
        EXPECT_NE(log.find("No 3D physics backend available"), std::string::npos) << log;
    }
}

} // namespace
