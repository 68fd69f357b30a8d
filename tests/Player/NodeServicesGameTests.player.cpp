#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kNodeServicesGame = fs::path(ORVEK_TEST_FIXTURES) / "node-services-game";

/// Near-white pixels (the subtitle's text) in a band of the image, rows top to bottom as fractions.
std::size_t WhitePixels(const Orvek::DecodedImage& image, double top, double bottom)
{
    std::size_t count = 0;
    for (uint32_t y = static_cast<uint32_t>(top * image.height); y < bottom * image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            count += p[0] > 220 && p[1] > 220 && p[2] > 220 ? 1 : 0;
        }
    }
    return count;
}

class NodeServicesGameTest : public PlayerTesting::GameTest {};

// The keeper's start graph sets a meta value, saves slot 0 and shows a subtitle, all through the node
// library's services: the save files land below XDG_DATA_HOME and the line is drawn near the bottom edge.
TEST_F(NodeServicesGameTest, AStartGraphSavesASlotAndAMetaValueAndShowsASubtitle)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kNodeServicesGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "[VisualScript] saved and subtitled", 60.0)) << player.Log();

        const auto subtitled = [](const Orvek::DecodedImage& image) {
            return WhitePixels(image, 0.70, 0.86) > 100 && WhitePixels(image, 0.2, 0.6) == 0;
        };
        Orvek::DecodedImage shot;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "subtitle.png", subtitled, shot))
            << "white text in the subtitle band: " << WhitePixels(shot, 0.70, 0.86)
            << ", elsewhere: " << WhitePixels(shot, 0.2, 0.6);

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("TieredSaveSystem: Saved to slot 0"), std::string::npos) << log;
        EXPECT_EQ(log.find("the save failed"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;

        const fs::path saves = run.Saves();
        EXPECT_TRUE(fs::exists(saves / "slot_00.orvsave"));
        const nlohmann::json meta =
            nlohmann::json::parse(PlayerTesting::ReadText(saves / "meta.orvsave"), nullptr, false);
        EXPECT_EQ(meta["floats"]["runs"], 3.5) << meta.dump();
    }
}

} // namespace
