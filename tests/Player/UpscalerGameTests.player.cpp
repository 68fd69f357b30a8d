/*
 * Each test plays the upscaler fixture through PlayGame with a chosen upscaler type and quality,
 * then judges the run by its log and by whether screenshots of a still cube differ. PlayGame hands
 * both back in a RunResult and already checks that the log holds no errors. Its fatal assertions
 * end only PlayGame itself, so every test asks HasFatalFailure before it reads the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kUpscalerGame = fs::path(ORVEK_TEST_FIXTURES) / "upscaler-game";

// Filled in two steps: the frames before the level restarts, the log after the player has closed.
// A fatal failure in PlayGame leaves it incomplete.
struct RunResult {
    std::vector<Orvek::DecodedImage> frames; ///< successive screenshots of the still cube
    std::string log;
};

/// The green cube fills the middle of the view once the game draws.
bool CubeDrawn(const Orvek::DecodedImage& image)
{
    const PlayerTesting::MeanColour c = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
    return c.g > 150.0 && c.r < 60.0 && c.b < 60.0;
}

/// Plays the fixture with the scene's upscaler type and quality, loose or packed, takes screenshots of the
/// still cube, restarts the level from the console and closes. Without upscaleShaders the game's "shaders"
/// folder holds none of the upscaler's files.
void PlayGame(uint32_t type, uint32_t quality, bool packed, bool upscaleShaders, RunResult& run)
{
    PlayerTesting::GameRun game(kUpscalerGame, packed, [type, quality](const fs::path& copy) {
        const fs::path scenePath = copy / "scenes" / "start.json";
        // The parse finishes and the input stream closes within this statement, so the same path
        // can then be truncated and rewritten. The output stream is a temporary too, so the file
        // is flushed before the callback returns.
        nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
        scene["renderSettings"]["upscalerType"] = type;
        scene["renderSettings"]["upscalerQuality"] = quality;
        std::ofstream(scenePath, std::ios::trunc) << scene.dump(1);
    });
    PlayerProcess& player = game.Player();
    if (!upscaleShaders) {
        for (const fs::directory_entry& entry : fs::directory_iterator(game.Folder() / "shaders")) {
            // A prefix test: rfind from position 0 matches only names that begin with "upscale_".
            // The files must go before Play, so that the game starts without them.
            if (entry.path().filename().string().rfind("upscale_", 0) == 0) {
                fs::remove(entry.path());
            }
        }
    }
    ASSERT_TRUE(game.Play());
    Orvek::DecodedImage image;
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, game.Folder() / "frame.png", CubeDrawn, image, 60.0))
        << "no cube";
    // Four frames, spaced out to give a jittered image time to change. Each must show the cube
    // again, so a blank or half-loaded picture can't count as a difference.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(170));
        ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, game.Folder() / "frame.png", CubeDrawn, image));
        run.frames.push_back(image);
    }

    // The console opens over the pause menu; its restart applies the scene's settings again.
    bool ok = false;
    player.Tool("key Escape", ok);
    EXPECT_TRUE(ok);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    player.Tool("key grave r e s t a r t Return", ok);
    EXPECT_TRUE(ok);
    // Play loads the scene once and the restart loads it again, hence two lines. A timeout only
    // ends the wait; the check after the loop then reports it, and also catches a third load.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountOf(player.Log(), "Loaded scene: scenes/start.json") < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(CountOf(player.Log(), "Loaded scene: scenes/start.json"), 2u) << player.Log();
    EXPECT_TRUE(game.Close());
    run.log = player.Log();
    EXPECT_EQ(run.log.find("[ERROR]"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Validation Error"), std::string::npos) << run.log;
}

/// How many pixels two screenshots of the same size differ in.
size_t DifferingPixels(const Orvek::DecodedImage& a, const Orvek::DecodedImage& b)
{
    size_t count = 0;
    // Four bytes a pixel, with alpha left out. Sizes that differ cause no overrun, but only the
    // shared length is compared.
    for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
        count += (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2]) ? 1 : 0;
    }
    return count;
}

void ExpectLines(const std::string& log, const std::vector<std::string>& lines)
{
    // The checks aren't fatal, so every missing line is reported; their order in the log isn't
    // checked.
    for (const std::string& line : lines) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

class UpscalerGameTest : public PlayerTesting::GameTest {};

TEST_F(UpscalerGameTest, FSR2IsMadeOnceAndJittersTheStillCube)
{
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        RunResult run;
        PlayGame(1, 2, packed, true, run);
        if (HasFatalFailure()) {
            return;
        }
        ExpectLines(run.log, {"FSR 2: Created upscaler images (1600x900)",
                              "FSR 2: EASU (edge-adaptive upscale) pipeline created",
                              "FSR 2: RCAS (robust sharpening) pipeline created",
                              "FSR 2: Temporal accumulation pipeline created",
                              "FSR 2: Compute pipelines created (Lanczos + CAS + EASU + RCAS + Temporal)",
                              "FSR 2 (Built-in) upscaler initialized (1072x604 -> 1600x900)"});
        // PlayGame has the settings applied twice, at the start and at the restart, so a single
        // line shows that the second time didn't activate the upscaler anew.
        EXPECT_EQ(CountOf(run.log, "FSR 2 (Built-in) upscaler active (1072x604 -> 1600x900)"), 1u) << run.log;
        // The jitter moves the cube's edges by a part of a pixel from frame to frame.
        size_t differing = 0;
        for (size_t i = 1; i < run.frames.size(); ++i) {
            // The largest difference from the first frame counts, so one differing frame is enough
            // even if others happen to match it.
            differing = std::max(differing, DifferingPixels(run.frames[0], run.frames[i]));
        }
        EXPECT_GT(differing, 0u);
    }
}

TEST_F(UpscalerGameTest, DLSSIsRefusedAndTheCubeStaysStill)
{
    RunResult run;
    PlayGame(2, 2, false, true, run);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_NE(run.log.find("DLSS 3.5 (Built-in) upscaler SDK not compiled in"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("upscaler active"), std::string::npos) << run.log;
    // With no upscaler active nothing may move, so every later frame must equal the first exactly.
    for (size_t i = 1; i < run.frames.size(); ++i) {
        EXPECT_EQ(DifferingPixels(run.frames[0], run.frames[i]), 0u) << "screenshot " << i;
    }
}

TEST_F(UpscalerGameTest, XeSSNamesTheDeviceAndMissingShadersLeaveTheGameRunning)
{
    {
        SCOPED_TRACE("XeSS at quality 0");
        RunResult run;
        // Quality 0 halves each side, 1600x900 to 800x450, so a quarter of the pixels are
        // rendered.
        PlayGame(3, 0, true, true, run);
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_NE(
            run.log.find("XeSS upscaler initialized (800x450 -> 1600x900) [built-in Lanczos + CAS] [non-Intel GPU]"),
            std::string::npos)
            << run.log;
        EXPECT_EQ(CountOf(run.log, "XeSS (Built-in) upscaler active (800x450 -> 1600x900)"), 1u) << run.log;
    }
    {
        SCOPED_TRACE("FSR 2 without its shaders");
        RunResult run;
        PlayGame(1, 2, false, false, run);
        if (HasFatalFailure()) {
            return;
        }
        // PlayGame also rejects any "[ERROR]", so this failure must be logged without that tag,
        // while the cube still draws and the level still restarts.
        ExpectLines(run.log, {"FSR 2: upscale_lanczos.comp shader not found — compile with: glslangValidator -V "
                              "Engine/shaders/upscale_lanczos.comp -o Engine/shaders/upscale_lanczos.comp.spv",
                              "Failed to initialize FSR 2 (Built-in) upscaler"});
        EXPECT_EQ(run.log.find("upscaler active"), std::string::npos) << run.log;
    }
}

} // namespace
