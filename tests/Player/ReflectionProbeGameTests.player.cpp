/*
 * Plays one scene without its reflection probes, then with them, loose and packed, and requires
 * the same picture from all three runs. PlayGame carries out a whole run and fills a RunResult
 * with the colours of the settled frame and the log; Regions and Close turn a picture into 16 mean
 * colours and compare two such lists. The loose run without probes has to come first, because its
 * result is the reference the later runs wait for and are measured against. The log then has to
 * show the transparency set-up in order and no probe being baked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

const fs::path kProbesGame = fs::path(ORVEK_TEST_FIXTURES) / "probes-game";

struct RunResult {
    std::vector<PlayerTesting::MeanColour> regions; ///< a 4 x 4 grid over the window
    std::string log;
};

// Row by row from the top left, so the index is row * 4 + column: index 6 is row 1, column 2, the
// cell at left 0.5, top 0.25. Close relies on this fixed order when it compares two pictures index
// by index.
std::vector<PlayerTesting::MeanColour> Regions(const Orvek::DecodedImage& image)
{
    std::vector<PlayerTesting::MeanColour> regions;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            regions.push_back(PlayerTesting::RegionMean(image, column * 0.25, row * 0.25, 0.25, 0.25));
        }
    }
    return regions;
}

bool Close(const std::vector<PlayerTesting::MeanColour>& a, const std::vector<PlayerTesting::MeanColour>& b,
           double tolerance)
{
    // An empty list matches no picture, so the first bright frame of a run without a reference
    // never counts as settled.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].r - b[i].r) > tolerance || std::abs(a[i].g - b[i].g) > tolerance ||
            std::abs(a[i].b - b[i].b) > tolerance) {
            return false;
        }
    }
    return true;
}

/// Plays the fixture (with or without its probe entities, loose or packed) to a settled frame and back out.
/// Without a reference the frame is taken once two pictures in a row agree (the menu has faded); with one, once
/// the picture equals the reference's.
void PlayGame(bool withProbes, bool packed, const RunResult* reference, RunResult& run)
{
    PlayerTesting::FixtureEdit withoutProbes = [](const fs::path& copy) {
        const fs::path scenePath = copy / "scenes" / "start.json";
        nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& entity : scene["entities"]) {
            if (!entity.contains("reflectionProbe")) {
                kept.push_back(entity);
            }
        }
        scene["entities"] = kept;
        // The scene file stores the count beside the list, so it has to follow the entities left
        // out above.
        scene["entityCount"] = kept.size();
        std::ofstream(scenePath, std::ios::trunc) << scene.dump(1);
    };
    PlayerTesting::GameRun game(kProbesGame, packed, withProbes ? PlayerTesting::FixtureEdit() : withoutProbes);
    ASSERT_TRUE(game.Play());
    PlayerProcess& player = game.Player();
    std::vector<PlayerTesting::MeanColour> previous;
    const auto settled = [&](const Orvek::DecodedImage& image) {
        // The lit metal box fills the middle of the view once the game draws.
        const PlayerTesting::MeanColour c = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
        // A dark middle, such as (20, 20, 20) with its sum of 60, is turned down before it is
        // stored, so two equal black frames cannot pass as a settled picture.
        if (c.r + c.g + c.b <= 60.0) {
            return false;
        }
        std::vector<PlayerTesting::MeanColour> regions = Regions(image);
        if (reference != nullptr) {
            return Close(regions, reference->regions, 1.0);
        }
        const bool same = Close(regions, previous, 0.5);
        previous = std::move(regions);
        return same;
    };
    Orvek::DecodedImage image;
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, game.Folder() / "frame.png", settled, image, 40.0))
        << (reference != nullptr ? "the picture never equals the one without probes" : "no settled picture");
    run.regions = Regions(image);
    EXPECT_TRUE(game.Close());
    // Read after the close, so that errors logged during shutdown are searched for too.
    run.log = player.Log();
}

class ReflectionProbeGameTest : public PlayerTesting::GameTest {};

TEST_F(ReflectionProbeGameTest, ProbesAndTransparencyStartIdleAndChangeNoPixel)
{
    RunResult without;
    PlayGame(false, false, nullptr, without);
    // A failed ASSERT inside PlayGame returns from PlayGame only; without this check the test
    // would go on with an empty reference.
    if (HasFatalFailure()) {
        return;
    }
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        RunResult run;
        PlayGame(true, packed, &without, run);
        if (HasFatalFailure()) {
            return;
        }
        const std::string& log = run.log;
        size_t at = 0;
        for (const char* line : {"OIT composite descriptor sets created", "OIT composite pipeline created",
                                 "OIT manager initialized (1600x900)", "RenderSystem initialized"}) {
            const size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " (in this order)\n" << log;
            // A missing line leaves the position where it was, so the lines after it are still
            // looked for from there.
            at = found == std::string::npos ? at : found;
        }
        EXPECT_EQ(log.find("Baking reflection probe"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_EQ(log.find("Validation Error"), std::string::npos) << log;
        ASSERT_EQ(run.regions.size(), without.regions.size());
        for (size_t i = 0; i < run.regions.size(); ++i) {
            EXPECT_NEAR(run.regions[i].r, without.regions[i].r, 1.0) << "region " << i;
            EXPECT_NEAR(run.regions[i].g, without.regions[i].g, 1.0) << "region " << i;
            EXPECT_NEAR(run.regions[i].b, without.regions[i].b, 1.0) << "region " << i;
        }
    }
}

} // namespace
