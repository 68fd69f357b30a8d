#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kAIGame = fs::path(ORVEK_TEST_FIXTURES) / "ai-game";

/// Where the red guard is on screen: the mean position of its pixels, and how many there are.
struct Spot {
    double x = 0.0;
    double y = 0.0;
    std::size_t pixels = 0;
};

Spot FindRed(const Orvek::DecodedImage& image)
{
    Spot spot;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (p[0] > 150 && p[1] < 80 && p[2] < 80) {
                spot.x += x;
                spot.y += y;
                ++spot.pixels;
            }
        }
    }
    if (spot.pixels > 0) {
        spot.x /= static_cast<double>(spot.pixels);
        spot.y /= static_cast<double>(spot.pixels);
    }
    return spot;
}

class AIGameTest : public PlayerTesting::GameTest {};

TEST_F(AIGameTest, GuardPatrolsThenChasesAndATreeWritesItsBlackboard)
{
    PlayerTesting::GameRun run(kAIGame, false);
    // The main menu holds the game until Enter starts it.
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    ASSERT_TRUE(WaitForLog(player, "Guard state 1", 60.0)) << player.Log();

    // Patrolling at 4 units a second, the guard soon stands elsewhere. Under load a second of wall time can be a
    // few short frames, or end with the guard back near a turning point, so later pictures are taken until it moved.
    const auto guardShown = [](const Orvek::DecodedImage& image) { return FindRed(image).pixels > 50; };
    Orvek::DecodedImage first;
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "first.png", guardShown, first))
        << "no guard on screen";
    const Spot a = FindRed(first);
    const auto guardMoved = [&](const Orvek::DecodedImage& image) {
        const Spot spot = FindRed(image);
        return spot.pixels > 50 && std::hypot(a.x - spot.x, a.y - spot.y) > 5.0;
    };
    Orvek::DecodedImage second;
    const bool moved = PlayerTesting::ScreenshotUntil(player, run.Folder() / "second.png", guardMoved, second, 30.0);
    const Spot b = FindRed(second);
    EXPECT_TRUE(moved) << "guard at (" << a.x << ", " << a.y << ") and then (" << b.x << ", " << b.y << ")";

    EXPECT_TRUE(WaitForLog(player, "Guard state 2", 60.0)) << player.Log();
    EXPECT_TRUE(WaitForLog(player, "Sentry blackboard greeting = hello", 30.0)) << player.Log();
    EXPECT_TRUE(run.Close());

    const std::string log = player.Log();
    EXPECT_NE(log.find("BehaviorTreeSystem initialized (1 trees)"), std::string::npos) << log;
    const std::size_t target = log.find("Guard target set to 4");
    const std::size_t chase = log.find("Guard state 2");
    EXPECT_NE(target, std::string::npos) << log;
    EXPECT_LT(target, chase) << "the chase starts once the player is the target";
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

} // namespace
