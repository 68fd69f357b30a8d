#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../Audio/TestWav.h"
#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

const fs::path kAccessibilityGame = fs::path(ORVEK_TEST_FIXTURES) / "accessibility-game";
const fs::path kFontChoiceGame = fs::path(ORVEK_TEST_FIXTURES) / "font-choice-game";

/// The bounds of the pixels of one exact colour, and how many there are.
struct Area {
    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    std::size_t pixels = 0;
};

Area Find(const Orvek::DecodedImage& image, uint8_t r, uint8_t g, uint8_t b)
{
    Area area;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (p[0] == r && p[1] == g && p[2] == b) {
                area.x0 = std::min(area.x0, x);
                area.y0 = std::min(area.y0, y);
                area.x1 = std::max(area.x1, x);
                area.y1 = std::max(area.y1, y);
                ++area.pixels;
            }
        }
    }
    return area;
}

// The sound indicator's dot is (0.4, 0.8, 1.0) at full opacity; the ACTION stripe (100, 220, 100).
Area Dot(const Orvek::DecodedImage& image) { return Find(image, 102, 204, 255); }
Area Stripe(const Orvek::DecodedImage& image) { return Find(image, 100, 220, 100); }

class AccessibilityGameTest : public PlayerTesting::GameTest {};

TEST_F(AccessibilityGameTest, StartedSoundsShowADotAndTheScriptsAnnouncementABanner)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        // The fixture with its sound, made here rather than kept as a binary.
        PlayerTesting::GameRun run(kAccessibilityGame, packed, [](const fs::path& game) {
            PlayerTesting::WriteFile(game / "sounds/hum.wav", Orvek::Testing::MakeWav(9600));
        });
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(PlayerTesting::WaitForLog(player, "Ambience announced", 30.0)) << player.Log();

        const auto bothShown = [](const Orvek::DecodedImage& image) {
            return Dot(image).pixels > 100 && Stripe(image).pixels > 40;
        };
        Orvek::DecodedImage shot;
        ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "aids.png", bothShown, shot)) << player.Log();
        // The dot: radius 12 at (0.97 W, 0.05 H), the first of the column.
        const Area dot = Dot(shot);
        EXPECT_NEAR((dot.x0 + dot.x1) / 2.0, 0.97 * shot.width, 3.0);
        EXPECT_NEAR((dot.y0 + dot.y1) / 2.0, 0.05 * shot.height, 3.0);
        EXPECT_LE(dot.x1 - dot.x0, 25u);
        // The banner's stripe: 4 pixels wide at the left of the bottom edge.
        const Area stripe = Stripe(shot);
        EXPECT_LE(stripe.x1, 4u);
        EXPECT_EQ(stripe.y1, shot.height - 1);
        EXPECT_GT(stripe.y0, shot.height - 40);

        EXPECT_TRUE(run.Close(30.0));
    }
}

// The game ships an "accessibility.json" (in its pack, or beside the executable when loose); a script changes the
// font scale and saves it. The next start reads the player's own file, not the game's copy.
TEST_F(AccessibilityGameTest, AChoiceSavedByAScriptSurvivesARestartWhenTheGameShipsItsOwnFile)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kFontChoiceGame, packed);
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(run.Play());
        ASSERT_TRUE(PlayerTesting::WaitForLog(player, "FontChooser chose 1.7", 60.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        const std::string first = player.Log();
        EXPECT_NE(first.find("fontScale=1.0, subtitles=OFF, dyslexia=OFF, dwellClick=OFF, stickyDrag=OFF, "
                             "switchAccess=OFF, audioIndicators=ON)"),
                  std::string::npos)
            << "the game's copy gives the defaults\n"
            << first;
        EXPECT_NE(first.find("Saved accessibility settings to " + (run.Folder() / "accessibility.json").string()),
                  std::string::npos)
            << first;

        ASSERT_TRUE(run.Play());
        EXPECT_TRUE(PlayerTesting::WaitForLog(player, "FontChooser found its choice", 60.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        const std::string second = player.Log();
        EXPECT_NE(second.find("fontScale=1.7, subtitles=OFF, dyslexia=OFF, dwellClick=OFF, stickyDrag=OFF, "
                              "switchAccess=OFF, audioIndicators=ON)"),
                  std::string::npos)
            << second;
        EXPECT_EQ(second.find("FontChooser chose 1.7"), std::string::npos) << second;
    }
}

} // namespace
