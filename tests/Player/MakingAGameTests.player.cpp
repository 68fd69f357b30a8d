#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

// The game the guide for game makers walks through, run as a reader would lay it out.
const fs::path kFirstGame = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "docs" / "first-game";

/// Where the red box stands in a picture: the mean column of its red pixels and how many there are.
struct RedBox {
    double column = 0.0;
    std::size_t pixels = 0;
    int darkest = 765; ///< channel sum of its darkest and brightest pixel
    int brightest = 0;
};

RedBox FindRedBox(const Orvek::DecodedImage& image)
{
    RedBox box;
    double columns = 0.0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (pixel[0] > pixel[1] + 40 && pixel[0] > pixel[2] + 40) {
                const int brightness = pixel[0] + pixel[1] + pixel[2];
                columns += x;
                ++box.pixels;
                box.darkest = std::min(box.darkest, brightness);
                box.brightest = std::max(box.brightest, brightness);
            }
        }
    }
    if (box.pixels > 0) {
        box.column = columns / static_cast<double>(box.pixels);
    }
    return box;
}

/// Plays the guide's first game as laid out in run: its script starts, the box is drawn lit and moves, the window
/// closes and the log has no error.
void ExpectTheLitBoxMoves(PlayerTesting::GameRun& run)
{
    ASSERT_TRUE(run.Play(60.0));
    PlayerProcess& player = run.Player();
    EXPECT_TRUE(PlayerTesting::WaitForLog(player, "Mover started", 60.0)) << player.Log();

    // A box of a few thousand pixels, lit: the faces the sun reaches are far brighter than the one it does not.
    const auto boxShown = [](const Orvek::DecodedImage& image) {
        const RedBox box = FindRedBox(image);
        return box.pixels > 2000 && box.brightest - box.darkest > 150;
    };
    Orvek::DecodedImage first;
    const bool shown = PlayerTesting::ScreenshotUntil(player, run.Folder() / "first.png", boxShown, first, 60.0);
    const RedBox box = FindRedBox(first);
    ASSERT_TRUE(shown) << box.pixels << " red pixels, brightness from " << box.darkest << " to " << box.brightest;
    const double firstColumn = box.column;

    // The script slides it sideways: a later picture finds it elsewhere.
    Orvek::DecodedImage later;
    const bool moved = PlayerTesting::ScreenshotUntil(
        player, run.Folder() / "later.png",
        [&](const Orvek::DecodedImage& image) {
            return boxShown(image) && std::abs(FindRedBox(image).column - firstColumn) > 40.0;
        },
        later, 30.0);
    EXPECT_TRUE(moved) << "the box stayed at column " << firstColumn;

    EXPECT_TRUE(run.Close());
    const std::string log = player.Log();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

class MakingAGameTest : public PlayerTesting::GameTest {};

TEST_F(MakingAGameTest, TheGuidesFirstGameDrawsItsLitBoxAndItsScriptMovesItLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kFirstGame, packed);
        ExpectTheLitBoxMoves(run);
    }
}

// The guide's packing command: the game maker's pack tool packs the folder, and the player runs the pack with
// nothing else of the game beside it.
TEST_F(MakingAGameTest, ThePackToolsPackOfTheFirstGameRunsInThePlayerAlone)
{
    PlayerTesting::GameRun run(kFirstGame, false, [](const fs::path& game) {
        const fs::path pack = game.parent_path() / "game.orvpak";
        const std::string command = std::string(ORVEK_PACK_TOOL) + " '" + game.string() + "' '" + pack.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (const auto& item : fs::directory_iterator(game)) {
            fs::remove_all(item.path());
        }
        fs::rename(pack, game / "game.orvpak");
    });
    ExpectTheLitBoxMoves(run);
    EXPECT_NE(run.Player().Log().find("Opened pack"), std::string::npos) << run.Player().Log();
    EXPECT_FALSE(fs::exists(run.Folder() / "game.manifest"));
}

} // namespace
