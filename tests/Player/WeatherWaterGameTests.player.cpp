/*
 * Plays the weather game once per parameter value and judges it by its pictures and its log. Two
 * screenshots are compared region by region, with the summed colour difference showing which parts
 * of the view moved. The log is then read after the game has closed, for the water mesh, graph,
 * weather, chunk and lightning lines. The waits come first because each picture and log check
 * needs the game to have got that far.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kWeatherGame = fs::path(ORVEK_TEST_FIXTURES) / "weather-game";

/// The summed channel differences of a rectangle of two pictures of one size (fractions, top-left origin).
double Difference(const Orvek::DecodedImage& a, const Orvek::DecodedImage& b, double left, double top, double width,
                  double height)
{
    // The -1 lies below every movement threshold and is not the 0 demanded of the sky, so pictures
    // that cannot be compared never pass.
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) {
        return -1.0;
    }
    // Fractions are cut to whole pixels and the end is exclusive: kSky in a picture 1000 wide
    // covers columns 300 to 699.
    const auto x0 = static_cast<uint32_t>(left * a.width);
    const auto y0 = static_cast<uint32_t>(top * a.height);
    const auto x1 = static_cast<uint32_t>((left + width) * a.width);
    const auto y1 = static_cast<uint32_t>((top + height) * a.height);
    double sum = 0.0;
    for (uint32_t y = y0; y < y1 && y < a.height; ++y) {
        for (uint32_t x = x0; x < x1 && x < a.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 4;
            // Red, green and blue only; the fourth byte, alpha, is skipped.
            for (size_t c = 0; c < 3; ++c) {
                sum += std::abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c]));
            }
        }
    }
    // A sum, not a mean: the same movement scores higher in a larger picture, so the test's
    // thresholds depend on the window's size.
    return sum;
}

// The camera looks down at the lake (left of the middle), the pool (right of it) and the grass (below both, in the
// middle), with the sky above them.
constexpr double kLake[] = {0.12, 0.42, 0.3, 0.2};
constexpr double kPool[] = {0.58, 0.42, 0.3, 0.2};
constexpr double kGrass[] = {0.44, 0.66, 0.12, 0.14};
constexpr double kSky[] = {0.3, 0.02, 0.4, 0.15};

double Region(const Orvek::DecodedImage& a, const Orvek::DecodedImage& b, const double (&r)[4])
{
    return Difference(a, b, r[0], r[1], r[2], r[3]);
}

class WeatherWaterGameTest : public PlayerTesting::LooseAndPackedGameTest {};

TEST_P(WeatherWaterGameTest, WeatherWaterStreamingAndGraphsRunInTheGame)
{
    PlayerTesting::GameRun run(kWeatherGame, GetParam());
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    ASSERT_TRUE(WaitForLog(player, "After snow: ", 60.0)) << player.Log();

    // The lake's waves, the pool's ripples and the grass in the wind move between two pictures; the sky does not.
    Orvek::DecodedImage first;
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(
        player, run.Folder() / "first.png",
        [](const Orvek::DecodedImage& image) { return PlayerTesting::LitShare(image) > 0.2; }, first));
    Orvek::DecodedImage second;
    const bool moved = PlayerTesting::ScreenshotUntil(
        player, run.Folder() / "second.png",
        [&first](const Orvek::DecodedImage& image) {
            // All four conditions must hold in one picture, always measured against the first. A
            // single changed sky channel rejects it.
            return Region(first, image, kLake) > 20000.0 && Region(first, image, kPool) > 5000.0 &&
                   Region(first, image, kGrass) > 2000.0 && Region(first, image, kSky) == 0.0;
        },
        second);
    EXPECT_TRUE(moved) << "lake " << Region(first, second, kLake) << ", pool " << Region(first, second, kPool)
                       << ", grass " << Region(first, second, kGrass) << ", sky " << Region(first, second, kSky);

    ASSERT_TRUE(WaitForLog(player, "s into the storm", 150.0)) << player.Log();
    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_EQ(CountOf(log, "Created Water3D surface mesh for entity 3 (8 x 8)"), 1u) << log;
    EXPECT_NE(log.find("Fog from the graph: 0.8"), std::string::npos) << log;
    EXPECT_NE(log.find("Emitter playing: true"), std::string::npos) << log;
    EXPECT_NE(log.find("After rain: kind 2, rain 0.6"), std::string::npos) << log;
    EXPECT_NE(log.find("After snow: kind 4, snow 1"), std::string::npos) << log;
    EXPECT_NE(log.find("Chunk far loaded: state 2, count 1"), std::string::npos) << log;
    const size_t storm = log.find("Lightning fired ");
    ASSERT_NE(storm, std::string::npos) << log;
    // Skips the 16 characters of "Lightning fired " to reach the number. Text that is no number
    // reads as 0 and fails the lower bound.
    const double after = std::atof(log.c_str() + storm + 16);
    EXPECT_GE(after, 4.99) << log.substr(storm, 60);
    EXPECT_LE(after, 5.3) << log.substr(storm, 60);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// Bool() runs the test with false and with true.
INSTANTIATE_TEST_SUITE_P(LooseAndPacked, WeatherWaterGameTest, ::testing::Bool(), PlayerTesting::LayoutCaseName);

} // namespace
