#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kUIGame = fs::path(ORVEK_TEST_FIXTURES) / "ui-game";

/// The bounds of the pixels of one exact colour, and how many there are.
struct Area {
    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    std::size_t pixels = 0;
};

/// Pixels close to a colour: the ring is drawn at 85 % over the scene, so it never matches exactly.
template <typename Match>
Area FindWhere(const Orvek::DecodedImage& image, Match match)
{
    Area area;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (match(p)) {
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

Area Find(const Orvek::DecodedImage& image, uint8_t r, uint8_t g, uint8_t b)
{
    return FindWhere(image, [=](const uint8_t* p) { return p[0] == r && p[1] == g && p[2] == b; });
}

class UICanvasGameTest : public PlayerTesting::GameTest {};

TEST_F(UICanvasGameTest, TheCanvasShowsItsButtonTabRingsItAndTheScriptFillsTheBar)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kUIGame, packed);
        // Enter leaves the main menu, which holds the scripts; nothing on the canvas has focus yet to take it.
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        // The button is laid out inside its panel at (100, 600), 200 x 60, in the theme's magenta.
        const auto buttonShown = [](const Orvek::DecodedImage& image) {
            return Find(image, 255, 0, 255).pixels > 5000;
        };
        Orvek::DecodedImage shot;
        ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "canvas.png", buttonShown, shot))
            << "no button";
        const Area button = Find(shot, 255, 0, 255);
        EXPECT_NEAR(button.x0, 100.0, 3.0);
        EXPECT_NEAR(button.x1, 299.0, 3.0);
        EXPECT_NEAR(button.y0, 600.0, 3.0);
        EXPECT_NEAR(button.y1, 659.0, 3.0);

        // Tab focuses the button, the one focusable element (the window tool holds keys past the GUI's repeat
        // delay, so Tab lands more than once): a ring in the theme's yellow
        // appears just outside its edges, on every side.
        const auto ringAround = [button](const Orvek::DecodedImage& image) {
            int sides = 0;
            const auto yellowIn = [&image](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
                return FindWhere(image, [&](const uint8_t* p) {
                           const std::size_t i = static_cast<std::size_t>(p - image.rgba.data()) / 4;
                           const uint32_t x = static_cast<uint32_t>(i % image.width);
                           const uint32_t y = static_cast<uint32_t>(i / image.width);
                           return x >= x0 && x <= x1 && y >= y0 && y <= y1 && p[0] > 180 && p[1] > 180 && p[2] < 90;
                       }).pixels > 10;
            };
            sides += yellowIn(button.x0 - 8, button.y0, button.x0 - 1, button.y1);
            sides += yellowIn(button.x1 + 1, button.y0, button.x1 + 8, button.y1);
            sides += yellowIn(button.x0, button.y0 - 8, button.x1, button.y0 - 1);
            sides += yellowIn(button.x0, button.y1 + 1, button.x1, button.y1 + 8);
            return sides == 4;
        };
        EXPECT_FALSE(ringAround(shot)) << "focused before Tab";
        bool sent = false;
        player.Tool("key Tab", sent);
        ASSERT_TRUE(sent);
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "focused.png", ringAround, shot))
            << "no focus ring";

        // The game's script fills the loading bar, 300 wide from x 100, from 0.3 to 0.8 with "UI_SetProgress".
        ASSERT_TRUE(WaitForLog(player, "Loader filled the bar to 0.8", 30.0)) << player.Log();
        const auto barFilled = [](const Orvek::DecodedImage& image) {
            const Area fill = Find(image, 0, 255, 255);
            return fill.pixels > 2000 && fill.x1 > 330;
        };
        ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "filled.png", barFilled, shot))
            << "bar not filled";
        const Area fill = Find(shot, 0, 255, 255);
        EXPECT_NEAR(fill.x0, 100.0, 4.0);
        EXPECT_NEAR(fill.x1, 339.0, 4.0);
        EXPECT_NEAR(fill.y0, 300.0, 4.0);
        EXPECT_NEAR(fill.y1, 323.0, 4.0);

        EXPECT_TRUE(run.Close());
        EXPECT_EQ(player.Log().find("[ERROR]"), std::string::npos) << player.Log();
    }
}

} // namespace
