#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::MeanColour;
using PlayerTesting::PlayerProcess;

const fs::path kParticlesGame = fs::path(ORVEK_TEST_FIXTURES) / "particles-game";

// The camera 10 m away sees the fountain's white particles spray around a point left of and above the middle;
// the right half of the window shows only the clear colour.
constexpr double kSprayLeft = 0.17, kSprayTop = 0.24, kSprayWidth = 0.17, kSprayHeight = 0.26;

double Brightness(const MeanColour& c) { return c.r + c.g + c.b; }

double Spray(const Orvek::DecodedImage& image)
{
    return Brightness(PlayerTesting::RegionMean(image, kSprayLeft, kSprayTop, kSprayWidth, kSprayHeight));
}

double Background(const Orvek::DecodedImage& image)
{
    return Brightness(PlayerTesting::RegionMean(image, 0.70, 0.24, 0.17, 0.26));
}

/// The share of the spray's pixels whose colour differs between two pictures of one size.
double ChangedShare(const Orvek::DecodedImage& a, const Orvek::DecodedImage& b)
{
    if (a.width != b.width || a.height != b.height || a.width == 0) {
        return 1.0;
    }
    const auto x0 = static_cast<uint32_t>(kSprayLeft * a.width),
               x1 = static_cast<uint32_t>((kSprayLeft + kSprayWidth) * a.width);
    const auto y0 = static_cast<uint32_t>(kSprayTop * a.height),
               y1 = static_cast<uint32_t>((kSprayTop + kSprayHeight) * a.height);
    size_t changed = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 4;
            int difference = 0;
            for (int channel = 0; channel < 3; ++channel) {
                difference += std::abs(int(a.rgba[at + channel]) - int(b.rgba[at + channel]));
            }
            changed += difference > 24 ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

/// A whole picture of the window (none caught mid-present), taken after waiting seconds.
Orvek::DecodedImage ShotAfter(const PlayerProcess& player, const fs::path& png, double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    Orvek::DecodedImage image;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
        player, png, [](const Orvek::DecodedImage& shot) { return PlayerTesting::LitShare(shot) > 0.99; }, image))
        << png;
    return image;
}

class ParticleGameTest : public PlayerTesting::GameTest {};

TEST_F(ParticleGameTest, EmittersAdvanceWhileTheGameRunsAndStandStillOnTheMainMenuAndThePauseMenu)
{
    PlayerTesting::GameRun run(kParticlesGame, false);
    ASSERT_TRUE(run.Start());
    PlayerProcess& player = run.Player();
    const fs::path& temp = run.Folder();
    ASSERT_TRUE(PlayerTesting::WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();

    // Two seconds of main menu: an emitter running there would have sprayed a hundred particles by now.
    const Orvek::DecodedImage menu = ShotAfter(player, temp / "menu.png", 2.0);
    EXPECT_LT(Spray(menu), Background(menu) + 6.0) << "spray " << Spray(menu) << ", background " << Background(menu);

    bool ok = false;
    player.Tool("key Return", ok);
    ASSERT_TRUE(ok);
    Orvek::DecodedImage running;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
        player, temp / "running.png",
        [](const Orvek::DecodedImage& image) { return Spray(image) > Background(image) + 40.0; }, running))
        << "spray " << Spray(running) << ", background " << Background(running);
    // Particles live under a second: half a second later the spray looks different.
    const Orvek::DecodedImage later = ShotAfter(player, temp / "later.png", 0.5);
    EXPECT_GT(ChangedShare(running, later), 0.02);

    player.Tool("key Escape", ok);
    ASSERT_TRUE(ok);
    const Orvek::DecodedImage paused = ShotAfter(player, temp / "paused.png", 1.0);
    const Orvek::DecodedImage stillPaused = ShotAfter(player, temp / "still-paused.png", 1.5);
    // The pause menu's backdrop dims them, but the particles stay where they were.
    EXPECT_GT(Spray(paused), Background(paused) + 5.0)
        << "spray " << Spray(paused) << ", background " << Background(paused);
    EXPECT_LT(ChangedShare(paused, stillPaused), 0.002);

    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

} // namespace
