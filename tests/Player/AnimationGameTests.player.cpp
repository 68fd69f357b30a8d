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

const fs::path kAnimationGame = fs::path(ORVEK_TEST_FIXTURES) / "animation-game";

bool IsRed(const MeanColour& c) { return c.r > 120.0 && c.r > std::max(c.g, c.b) + 60.0; }
bool IsGreen(const MeanColour& c) { return c.g > 120.0 && c.g > std::max(c.r, c.b) + 60.0; }

std::string Describe(const char* what, const MeanColour& c)
{
    return std::string(what) + " (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

class AnimationGameTest : public PlayerTesting::GameTest {};

// The camera stands 6 m in front of a glowing red figure (legs, torso, head on a three-bone skeleton) whose
// clip turns the waist a quarter turn over half a second and holds it: the torso lies to the figure's right,
// seen from the camera on the left, where the bind pose has nothing, and above the waist is empty. Beside it a
// green lift rises 1 m by a script's position tween. The animators advance in the menu too; the tween only
// once the game has started.
TEST_F(AnimationGameTest, TheSkinnedFigureShowsItsBentPoseAndTheLiftRisesLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kAnimationGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        const auto legs = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.49, 0.61, 0.02, 0.04);
        };
        const auto bentTorso = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.45, 0.525, 0.02, 0.035);
        };
        const auto overTheWaist = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.49, 0.44, 0.02, 0.03);
        };
        const auto bindHead = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.49, 0.38, 0.02, 0.03);
        };
        const auto liftTop = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.74, 0.528, 0.02, 0.016);
        };
        const auto liftStart = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.74, 0.705, 0.02, 0.016);
        };
        Orvek::DecodedImage shot;
        const bool shown = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) {
                return IsRed(legs(image)) && IsRed(bentTorso(image)) && !IsRed(overTheWaist(image)) &&
                       !IsRed(bindHead(image)) && IsGreen(liftTop(image)) && !IsGreen(liftStart(image));
            },
            shot, 40.0);
        EXPECT_TRUE(shown) << Describe("legs", legs(shot)) << ", " << Describe("bent torso", bentTorso(shot)) << ", "
                           << Describe("over the waist", overTheWaist(shot)) << ", "
                           << Describe("bind-pose head", bindHead(shot)) << ", " << Describe("lift top", liftTop(shot))
                           << ", " << Describe("lift start", liftStart(shot));
        EXPECT_TRUE(PlayerTesting::WaitForLog(player, "Lift arrived at height 1", 60.0)) << player.Log();

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Loaded scene: scenes/figure.json (4 entities)"), std::string::npos) << log;
        EXPECT_EQ(log.find("Validation Error"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
