/*
 * Plays the frame scene with the sun still, with it turning and with shadows off, and checks from
 * screenshots that the shadows stay, move or are absent as each case demands. The scene file is
 * edited before the player starts. Then shots at least a second apart are reduced to masks of
 * shadow-coloured pixels, whose sizes and differences are held against limits scaled to the image
 * or to the shadow itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

// The frame scene tools/measure-frame.sh times: each of its cases must draw what it claims to measure.

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

const fs::path kFrameGame = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "bench" / "frame" / "game";

enum class SunCase { Still, Turning, Off };

// The same edits the measuring script makes to its copy of the scene.
void EditCase(const fs::path& game, SunCase sun)
{
    const fs::path scenePath = game / "scenes" / "boxes.json";
    // The whole file is parsed before it is opened again for writing, since truncating it first
    // would leave nothing to read. The still case only rewrites the text.
    nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
    if (sun == SunCase::Turning) {
        for (nlohmann::json& entity : scene["entities"]) {
            if (entity["name"]["name"] == "Sun") {
                // The extra braces make "scripts" an array holding one object. The assignment
                // replaces any script component the sun already had.
                entity["scriptComponent"] = {
                    {"scripts", {{{"path", "scripts/SunTurn.as"}, {"class", "SunTurn"}, {"enabled", true}}}}};
            }
        }
    } else if (sun == SunCase::Off) {
        scene["renderSettings"]["shadowsEnabled"] = false;
    }
    std::ofstream(scenePath, std::ios::trunc) << scene.dump(1);
}

// Shadow on the pale ground is dark grey; the boxes' dark faces keep their hue.
std::vector<bool> ShadowMask(const Orvek::DecodedImage& image)
{
    // Sized for the whole image so that an index means the same pixel in two shots of one size;
    // pixels outside the band below stay false.
    std::vector<bool> mask(static_cast<std::size_t>(image.width) * image.height, false);
    // The boxes and the ground round them.
    const uint32_t left = image.width / 5;
    const uint32_t right = image.width * 17 / 20;
    const uint32_t top = image.height / 4;
    const uint32_t bottom = image.height * 13 / 20;
    for (uint32_t y = top; y < bottom; ++y) {
        for (uint32_t x = left; x < right; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * image.width + x;
            const uint8_t* p = &image.rgba[at * 4];
            const uint8_t high = std::max({p[0], p[1], p[2]});
            const uint8_t low = std::min({p[0], p[1], p[2]});
            // Dark and nearly grey: (90, 85, 80) counts with a spread of 10, while a dark red
            // (100, 40, 40) has a spread of 60 and does not.
            mask[at] = high < 120 && high - low < 30;
        }
    }
    return mask;
}

std::size_t Count(const std::vector<bool>& mask)
{
    return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
}

// A moving shadow counts both where it leaves and where it enters: 100 pixels shifted clear of
// their old place give 200.
std::size_t Changed(const std::vector<bool>& a, const std::vector<bool>& b)
{
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        changed += a[i] != b[i] ? 1u : 0u;
    }
    return changed;
}

class FrameSceneGameTest : public PlayerTesting::LooseAndPackedGameTest {};

TEST_P(FrameSceneGameTest, EachCaseDrawsItsShadows)
{
    struct Case {
        const char* name;
        SunCase sun;
        bool shadows;
        bool moving;
    };
    const Case cases[] = {
        {"still", SunCase::Still, true, false},
        {"turning", SunCase::Turning, true, true},
        {"off", SunCase::Off, false, false},
    };
    const bool packed = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (packed ? " packed" : " loose"));
        PlayerTesting::GameRun run(kFrameGame, packed, [&c](const fs::path& game) { EditCase(game, c.sun); });
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        // Drawn once the sky is blue above a pale ground and the menu is gone.
        const auto drawn = [](const Orvek::DecodedImage& image) {
            const PlayerTesting::MeanColour sky = PlayerTesting::RegionMean(image, 0.1, 0.05, 0.8, 0.1);
            const PlayerTesting::MeanColour ground = PlayerTesting::RegionMean(image, 0.1, 0.8, 0.8, 0.15);
            return sky.b > sky.r + 10.0 && ground.r > 150.0 && ground.g > 150.0;
        };
        Orvek::DecodedImage first;
        ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "first.png", drawn, first))
            << "no scene on screen";
        // A second apart at least: the turning sun moves its shadows by more than their width in a few, however
        // slow the frames; the still one in none.
        const std::vector<bool> before = ShadowMask(first);
        Orvek::DecodedImage later;
        std::size_t changed = 0;
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "later.png", drawn, later));
            changed = Changed(before, ShadowMask(later));
            // The cases without movement compare one pair of shots. The turning one stops as soon
            // as the expectation below would hold, or after ten tries.
            if (!c.moving || changed > Count(before) / 4) {
                break;
            }
        }
        const std::size_t shadowed = Count(ShadowMask(later));
        if (c.shadows) {
            // For 1600 x 900 pixels the limits are 2880 here and 1440 with shadows off, so a count
            // between them satisfies neither.
            EXPECT_GT(shadowed, first.width * first.height / 500) << "no shadows on the ground";
        } else {
            EXPECT_LT(shadowed, first.width * first.height / 1000) << "shadows drawn with shadows off";
        }
        if (c.moving) {
            EXPECT_GT(changed, Count(before) / 4) << "the shadows did not move";
        } else {
            // The limit grows with the shadow, 250 pixels for 10000. The added 50 keeps it above
            // zero in the case with shadows off, which also comes here and may count none.
            EXPECT_LT(changed, shadowed / 50 + 50) << "the shadows changed with the sun still";
        }
        EXPECT_TRUE(run.Close());
        EXPECT_EQ(player.Log().find("[ERROR]"), std::string::npos) << player.Log();
    }
}

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, FrameSceneGameTest, ::testing::Bool(), PlayerTesting::LayoutCaseName);

} // namespace
