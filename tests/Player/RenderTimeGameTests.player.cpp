#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::MeanColour;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kRenderTimeGame = fs::path(ORVEK_TEST_FIXTURES) / "render-time-game";
const fs::path kShaderSources = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "Engine" / "shaders";

// The camera 10 m away sees 20.5 x 11.5 m: the flipbook sprite left of the middle, the textured panel right of it.
MeanColour Flipbook(const Orvek::DecodedImage& image)
{
    return PlayerTesting::RegionMean(image, 0.29, 0.47, 0.03, 0.06);
}
MeanColour Panel(const Orvek::DecodedImage& image) { return PlayerTesting::RegionMean(image, 0.63, 0.47, 0.03, 0.06); }

bool IsRed(const MeanColour& c) { return c.r > 100.0 && c.r > std::max(c.g, c.b) + 60.0; }
bool IsGreenOrBlue(const MeanColour& c) { return std::max(c.g, c.b) > 100.0 && std::max(c.g, c.b) > c.r + 60.0; }
bool IsBlue(const MeanColour& c) { return c.b > 100.0 && c.b > std::max(c.r, c.g) + 60.0; }
bool IsWhite(const MeanColour& c) { return std::min({c.r, c.g, c.b}) > 200.0; }

std::string Describe(const char* what, const MeanColour& c)
{
    return std::string(what) + " (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

/// Replaces a file's text and moves its time stamp on, so a watcher that compares time stamps sees the change.
void Rewrite(const fs::path& file, const std::string& text)
{
    const fs::file_time_type before = fs::last_write_time(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(file, before + std::chrono::seconds(5));
}

class RenderTimeGameTest : public PlayerTesting::GameTest {
protected:
    static void CloseCleanly(PlayerTesting::GameRun& run)
    {
        EXPECT_TRUE(run.Close());
        EXPECT_EQ(run.Log().find("Validation Error"), std::string::npos) << run.Log();
    }
};

// Three frames of 0.1 s, playing and looping: the script sees every frame and the screen shows more than the first.
TEST_F(RenderTimeGameTest, AnAnimatedSpriteAdvancesLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kRenderTimeGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        for (const char* line : {"Flipbook shows frame 1", "Flipbook shows frame 2", "Flipbook shows frame 0"}) {
            EXPECT_TRUE(WaitForLog(player, line, 30.0)) << line << "\n" << player.Log();
        }
        Orvek::DecodedImage shot;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [](const Orvek::DecodedImage& image) { return IsGreenOrBlue(Flipbook(image)); }, shot))
            << Describe("flipbook", Flipbook(shot));
        CloseCleanly(run);
    }
}

// The watchers look every five seconds of frame time; the sprite shader's source lies where a development layout
// keeps it, beside the game.
TEST_F(RenderTimeGameTest, AChangedTextureAndAChangedShaderArePickedUpWhileALooseGameRuns)
{
    PlayerTesting::GameRun run(kRenderTimeGame, false, [](const fs::path& game) {
        fs::create_directories(game / "Engine");
        fs::copy(kShaderSources, game / "Engine" / "shaders", fs::copy_options::recursive);
    });
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    const fs::path& temp = run.Folder();
    ASSERT_TRUE(WaitForLog(player, "Shader hot-reload: watching ", 30.0)) << player.Log();

    Orvek::DecodedImage shot;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
        player, temp / "before.png", [](const Orvek::DecodedImage& image) { return IsRed(Panel(image)); }, shot))
        << Describe("panel", Panel(shot));

    Rewrite(temp / "textures" / "panel.ppm", "P6\n1 1\n255\n" + std::string("\x00\x00\xFF", 3));
    // Both sprite shaders draw white from now on, whichever of the two the sprite is drawn with.
    const std::pair<const char*, const char*> shaders[] = {
        {"sprite.frag", "outColor = vec4(t.rgb * fragTintAlpha.rgb, alpha);"},
        {"sprite_lit.frag", "outColor = vec4(result, alpha);"},
    };
    for (const auto& [file, drawn] : shaders) {
        const fs::path shader = temp / "Engine" / "shaders" / file;
        std::string source = PlayerTesting::ReadText(shader);
        const std::size_t at = source.find(drawn);
        ASSERT_NE(at, std::string::npos) << file;
        source.replace(at, std::string(drawn).size(), "outColor = vec4(1.0, 1.0, 1.0, 1.0);");
        Rewrite(shader, source);
    }

    // Below ten frames a second (a loaded machine) the game's time runs slower than the clock.
    EXPECT_TRUE(WaitForLog(player, "Texture changed, reloading: textures/panel.ppm", 90.0)) << player.Log();
    EXPECT_TRUE(WaitForLog(player, "Shader hot-reload: sprite shaders reloaded", 90.0)) << player.Log();
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
        player, temp / "after.png",
        [](const Orvek::DecodedImage& image) { return IsBlue(Panel(image)) && IsWhite(Flipbook(image)); }, shot))
        << Describe("panel", Panel(shot)) << ", " << Describe("flipbook", Flipbook(shot));
    CloseCleanly(run);
}

} // namespace
