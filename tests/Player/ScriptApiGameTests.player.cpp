#include <gtest/gtest.h>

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

const fs::path kScriptApiGame = fs::path(ORVEK_TEST_FIXTURES) / "script-api-game";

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

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The fixture's script finds the glowing box by its tag and moves it from far off to the centre of the view,
// warms the "Lamp", creates 300 entities in one frame (256 are allowed) and destroys them in the next.
TEST(ScriptApiGameTest, SceneAndComponentFunctionsLooseAndPacked)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        Orvek::Testing::TempFolder folder;
        if (packed) {
            Orvek::Testing::PackWriter writer;
            writer.AddFolder(kScriptApiGame);
            writer.Add("_build/manifest.json", ReadText(kScriptApiGame / "game.manifest"));
            ASSERT_TRUE(writer.WriteTo(folder / "game.orvpak"));
        } else {
            fs::copy(kScriptApiGame, folder.Path(), fs::copy_options::recursive);
        }
        PlayerTesting::PrivateDisplay display;
        ASSERT_TRUE(display.Start()) << "Xvfb could not be started";
        PlayerProcess player(folder.Path());
        player.UseDisplay(display.Name());
        ASSERT_TRUE(player.Start());
        ASSERT_TRUE(player.WaitForWindow(60.0)) << ReadText(folder / "stderr.txt");
        ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();
        bool ok = false;
        player.Tool("key Return", ok);
        ASSERT_TRUE(ok);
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
            player, folder / "shot.png",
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

        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(60.0), 0);
        const std::string log = player.Log();
        EXPECT_NE(log.find("Included 'scripts/orvek_api/spawning.as' (orvek_api directory)"), std::string::npos) << log;
        EXPECT_NE(log.find("Director moved box 3 and lit the lamp 2 in 1, 0.9, 0.7"), std::string::npos) << log;
        EXPECT_NE(log.find("Director spawned 256 of 300"), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, "Scene_InstantiateAt: per-frame entity creation cap (256) reached"), 44u) << log;
        EXPECT_NE(log.find("Director sees 4 entities, first spawned valid: false"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
