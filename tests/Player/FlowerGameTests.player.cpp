/*
 * Plays the flower fixture in the real player, loose and packed, and checks plucking through both
 * the log and screenshots. Each run drags the healthy part upward, waits for its tether to break
 * and the score to change, restarts the level and then drags the withered part. The log covers the
 * whole run, so the steps after the restart have to look for lines the first level did not write,
 * or count them.
 */
#include <gtest/gtest.h>

#include <chrono>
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
using PlayerTesting::WaitForLog;

const fs::path kFlowerGame = fs::path(ORVEK_TEST_FIXTURES) / "flower-game";

// The camera 10 m away with a 60 degree view over the 1600 x 900 window sees x from -10.26 to 10.26 at z = 0:
// the red healthy part at x = -3 sits at pixel 566, the blue withered one at x = 3 at 1034, both on the middle row.
constexpr int kWidth = 1600;
constexpr int kHealthyX = 566;
constexpr int kWitheredX = 1034;
constexpr int kMiddleY = 450;
const std::string kProbeStart = "FlowerProbe: fire index 0, active 0, fire 0, water 0";

// Grey gives 0 at any brightness, so only a tint counts: (120, 100, 100) has redness 20, (200,
// 200, 200) has 0.
double Redness(const MeanColour& c) { return c.r - 0.5 * (c.g + c.b); }
double Blueness(const MeanColour& c) { return c.b - 0.5 * (c.r + c.g); }

/// The column of the window a part can be in while it hangs, is dragged up or falls.
MeanColour Column(const Orvek::DecodedImage& image, int x)
{
    // The strip is 50 pixels wide around x and as high as the window: for x = 566 it runs from 541
    // to 591. As it averages all rows, a part that moves up or down inside it hardly changes the
    // mean.
    return PlayerTesting::RegionMean(image, (x - 25) / static_cast<double>(kWidth), 0.0, 50.0 / kWidth, 1.0);
}

void Drag(const PlayerProcess& player, int x)
{
    bool ok = false;
    player.Tool("drag " + std::to_string(x) + " " + std::to_string(kMiddleY) + " " + std::to_string(x) + " 100", ok);
    EXPECT_TRUE(ok);
}

class FlowerGameTest : public PlayerTesting::GameTest {};

TEST_F(FlowerGameTest, DraggingAPartOffItsStemScoresItAndARestartedLevelCanBePluckedAgain)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kFlowerGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "FlowerProbe: text Plucked: 0/3 | Score: 0", 60.0)) << player.Log();

        Orvek::DecodedImage shot;
        const bool hanging = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "hanging.png",
            [](const Orvek::DecodedImage& image) { return Redness(Column(image, kHealthyX)) > 4.0; }, shot);
        // Read before the assertion so that a failure can print it. It is also the yardstick for
        // the plucked shot: a column of redness 8 has to fall below 2.
        const double before = Redness(Column(shot, kHealthyX));
        ASSERT_TRUE(hanging) << "redness of the healthy part's column " << before;

        Drag(player, kHealthyX);
        ASSERT_TRUE(WaitForLog(player, "Tether broken for entity ", 30.0)) << player.Log();
        ASSERT_TRUE(WaitForLog(player, "FlowerProbe: text Plucked: 1/3 | Score: 10", 30.0)) << player.Log();
        EXPECT_TRUE(WaitForLog(player, "FlowerProbe: healthy broken, parts removed 1", 5.0)) << player.Log();
        const bool gone = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "plucked.png",
            [&](const Orvek::DecodedImage& image) { return Redness(Column(image, kHealthyX)) < before * 0.25; }, shot);
        EXPECT_TRUE(gone) << "redness " << before << " then " << Redness(Column(shot, kHealthyX));
        EXPECT_GT(Blueness(Column(shot, kWitheredX)), 4.0) << "the withered part still hangs";

        bool ok = false;
        player.Tool("key grave r e s t a r t Return grave", ok);
        EXPECT_TRUE(ok);
        // The restarted level's script starts again and says so once more.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The first start already left this line in the log, so its mere presence would prove
        // nothing. The loop ends at the second one or at the deadline, and the assertion below
        // tells which.
        while (PlayerTesting::CountOf(player.Log(), kProbeStart) < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(PlayerTesting::CountOf(player.Log(), kProbeStart), 2u) << player.Log();
        ASSERT_TRUE(PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "restarted.png",
            [](const Orvek::DecodedImage& image) { return Redness(Column(image, kHealthyX)) > 4.0; }, shot))
            << "the healthy part hangs again";
        Drag(player, kWitheredX);
        // This text also shows that the restart cleared the tally: carried over from the first
        // level it would read 2/3 and 5.
        EXPECT_TRUE(WaitForLog(player, "FlowerProbe: text Plucked: 1/3 | Score: -5", 30.0)) << player.Log();

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_EQ(PlayerTesting::CountOf(log, kProbeStart), 2u) << log;
        EXPECT_EQ(PlayerTesting::CountOf(log, "FlowerProbe: rate 0, flammability 1"), 2u) << log;
        // One break for each of the two drags, so neither the restart nor the shutdown may break
        // another.
        EXPECT_EQ(PlayerTesting::CountOf(log, "Tether broken for entity "), 2u) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
