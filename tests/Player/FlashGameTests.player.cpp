#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::MeanColour;
using PlayerTesting::PlayerProcess;
using PlayerTesting::RegionMean;
using PlayerTesting::WaitForLog;

const fs::path kFlashGame = fs::path(ORVEK_TEST_FIXTURES) / "flash-game";

bool Green(const MeanColour& c) { return c.g > 80.0 && c.g > 2.0 * c.r && c.g > 2.0 * c.b; }
// The grey of the empty stage around the boxes.
bool Background(const MeanColour& c) { return c.g < c.r + 20.0 && c.g < c.b + 20.0; }

// Where the fixture's boxes are after its script ran (fractions of the 16:9 window, the boxes' front faces nine
// units from the camera).
struct Region {
    const char* what;
    double left, top, width, height;
    bool green;
};
const Region kRegions[] = {
    {"the mover where it went", 0.085, 0.78, 0.03, 0.04, true},
    {"the mover where it was", 0.085, 0.18, 0.03, 0.04, false},
    {"the turned box's corner on its side", 0.437, 0.49, 0.01, 0.02, true},
    {"where the unturned box's corner was", 0.42, 0.385, 0.01, 0.015, false},
    {"the stretched box beyond its old edge", 0.79, 0.19, 0.02, 0.03, true},
    {"the hidden box", 0.65, 0.78, 0.03, 0.04, false},
};

bool ShowsTheStage(const Orvek::DecodedImage& image)
{
    for (const Region& region : kRegions) {
        const MeanColour c = RegionMean(image, region.left, region.top, region.width, region.height);
        if (region.green ? !Green(c) : !Background(c)) {
            return false;
        }
    }
    return true;
}

/// Plays the fixture to its first frames and closes it; the log of the whole run.
std::string Play(PlayerTesting::GameRun& run, bool screenshot)
{
    PlayerProcess& player = run.Player();
    const ::testing::AssertionResult started = run.Play();
    EXPECT_TRUE(started);
    if (!started) {
        return player.Log();
    }
    EXPECT_TRUE(WaitForLog(player, "Flash volume weight", 60.0)) << player.Log();
    if (screenshot) {
        Orvek::DecodedImage image;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "frame.png", ShowsTheStage, image));
        for (const Region& region : kRegions) {
            const MeanColour c = RegionMean(image, region.left, region.top, region.width, region.height);
            EXPECT_TRUE(region.green ? Green(c) : Background(c))
                << region.what << ": " << c.r << "," << c.g << "," << c.b;
        }
    }
    EXPECT_TRUE(run.Close());
    return player.Log();
}

void ExpectLine(const std::string& log, const std::string& line)
{
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The loose run keeps a shared object; the packed run, with the same save folder, reads it back from the meta file.
TEST(FlashGameTest, AScriptDrivesTheStageWithFlashFunctionsLooseThenPacked)
{
    PlayerTesting::GameRun loose(kFlashGame, false);
    const std::string first = Play(loose, true);
    for (const char* line : {
             "Flash moved to -6,-2.5 turned 45 stretched 6 hidden true",
             "Flash frames 1/1 child true stage 550x400@24",
             "Flash math 4 -2 3",
             "Flash random true true",
             "Flash shared object reads ''",
             "Flash SharedObject.flush: save (1 keys persisted)",
             "Flash volume weight 1",
             "Plugin_Load is disabled from scripts (security)",
             // At shutdown the contexts are gone before the scripts' last calls.
             "Flash SharedObject.flush: no save system (data in-memory only)",
             "Flash at shutdown fog end 100",
         }) {
        ExpectLine(first, line);
    }
    EXPECT_EQ(first.find("[ERROR]"), std::string::npos) << first;
    const nlohmann::json meta =
        nlohmann::json::parse(PlayerTesting::ReadText(loose.Saves() / "meta.orvsave"), nullptr, false);
    ASSERT_FALSE(meta.is_discarded());
    EXPECT_EQ(meta["strings"]["so_save_score"], "10") << meta.dump();

    PlayerTesting::GameRun packed(kFlashGame, true);
    fs::create_directories(packed.Saves());
    fs::copy(loose.Saves(), packed.Saves(), fs::copy_options::recursive);
    const std::string second = Play(packed, true);
    ExpectLine(second, "Flash shared object reads '10'");
    ExpectLine(second, "Flash random true true");
    ExpectLine(second, "Flash at shutdown fog end 100");
    EXPECT_EQ(second.find("[ERROR]"), std::string::npos) << second;
}

} // namespace
