#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::MeanColour;
using PlayerTesting::PlayerProcess;

const fs::path kSpritesGame = fs::path(ORVEK_TEST_FIXTURES) / "sprites2d-game";
const fs::path kSpriteImagesGame = fs::path(ORVEK_TEST_FIXTURES) / "sprite-images-game";

bool IsRed(const MeanColour& c) { return c.r > 100.0 && c.r > std::max(c.g, c.b) + 60.0; }
bool IsYellow(const MeanColour& c) { return c.r > 100.0 && c.g > 100.0 && c.b + 60.0 < std::min(c.r, c.g); }
bool IsMagenta(const MeanColour& c) { return c.r > 100.0 && c.b > 100.0 && c.g + 60.0 < std::min(c.r, c.b); }
bool IsBlue(const MeanColour& c) { return c.b > 60.0 && c.b > std::max(c.r, c.g) + 20.0; }
// By the channels' relation: a tilemap's mesh in an unlit scene shows only the ambient light.
bool RedLeads(const MeanColour& c) { return c.r > std::max(c.g, c.b) + 40.0; }
bool GreenLeads(const MeanColour& c) { return c.g > std::max(c.r, c.b) + 40.0; }

std::string Describe(const char* what, const MeanColour& c)
{
    return std::string(what) + " (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

class Sprites2DGameTest : public PlayerTesting::GameTest {};

// The camera 10 m away sees 20.5 x 11.5 m: the red crate sprite upper left, the yellow and magenta tiles of the
// floor below the middle, the blue pond (a water volume stood up to face the camera) upper right.
TEST_F(Sprites2DGameTest, ASpriteATilemapAndAWaterVolumeShowLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kSpritesGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        const auto crate = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.235, 0.30, 0.04, 0.05);
        };
        const auto yellowTile = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.435, 0.74, 0.03, 0.04);
        };
        const auto magentaTile = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.535, 0.74, 0.03, 0.04);
        };
        const auto pond = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.725, 0.26, 0.04, 0.05);
        };
        Orvek::DecodedImage shot;
        const bool shown = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) {
                return IsRed(crate(image)) && IsYellow(yellowTile(image)) && IsMagenta(magentaTile(image)) &&
                       IsBlue(pond(image));
            },
            shot);
        EXPECT_TRUE(shown) << Describe("crate", crate(shot)) << ", " << Describe("yellow tile", yellowTile(shot))
                           << ", " << Describe("magenta tile", magentaTile(shot)) << ", "
                           << Describe("pond", pond(shot));

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Created water surface mesh for entity"), std::string::npos) << log;
        EXPECT_NE(log.find("(4 x 3)"), std::string::npos) << log;
        EXPECT_EQ(log.find("Validation Error"), std::string::npos) << log;
    }
}

/// A picture of the sprite-images game (3 x 3 m, centred at x, y), whose image is red over green upright.
struct UprightPicture {
    const char* what;
    double x;
    double y;
    bool flipped; ///< drawn flipped vertically: green over red
};

const UprightPicture kUprightPictures[] = {
    {"an image too large for the atlas", -7.5, 2.5, false},
    {"an image in the atlas", -2.5, 2.5, false},
    {"a frame of a sheet", 2.5, 2.5, false},
    {"an animated sprite's frames", 7.5, 2.5, false},
    {"a sprite flipped vertically", -5.0, -3.0, true},
    {"a tile of the tileset's second row", 2.0, -3.0, false},
};

/// The mean colour around world point (x, y) of the z = 0 plane, seen 10 m away through 60 degrees at 16:9.
MeanColour AtWorld(const Orvek::DecodedImage& image, double x, double y)
{
    const double high = 2.0 * 10.0 * 0.57735026919;
    const double wide = high * 16.0 / 9.0;
    return PlayerTesting::RegionMean(image, 0.5 + x / wide - 0.015, 0.5 - y / high - 0.02, 0.03, 0.04);
}

/// Whether the picture shows red over green (green over red flipped); seen describes both halves.
bool ShowsUpright(const Orvek::DecodedImage& image, const UprightPicture& picture, std::string* seen = nullptr)
{
    const MeanColour top = AtWorld(image, picture.x, picture.y + 0.75);
    const MeanColour bottom = AtWorld(image, picture.x, picture.y - 0.75);
    if (seen != nullptr) {
        *seen = Describe("top", top) + ", " + Describe("bottom", bottom);
    }
    return picture.flipped ? GreenLeads(top) && RedLeads(bottom) : RedLeads(top) && GreenLeads(bottom);
}

// Each image is red over green; every picture shows it the right way up, lit by the scene's sun and, with the sun
// taken out, unlit.
TEST_F(Sprites2DGameTest, SpriteImagesShowTheRightWayUpLitAndUnlitLooseAndPacked)
{
    for (const bool lit : {true, false}) {
        for (const bool packed : PlayerTesting::kLooseAndPacked) {
            SCOPED_TRACE(std::string(lit ? "lit, " : "unlit, ") + PlayerTesting::LayoutName(packed));
            PlayerTesting::GameRun run(kSpriteImagesGame, packed, [lit](const fs::path& game) {
                if (lit) {
                    return;
                }
                const fs::path scenePath = game / "scenes" / "upright.json";
                nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
                for (nlohmann::json& entity : scene["entities"]) {
                    entity.erase("light");
                }
                std::ofstream(scenePath, std::ios::trunc) << scene.dump(1);
            });
            ASSERT_TRUE(run.Play());
            PlayerProcess& player = run.Player();
            const auto upright = [](const Orvek::DecodedImage& image) {
                return std::all_of(std::begin(kUprightPictures), std::end(kUprightPictures),
                                   [&](const UprightPicture& picture) { return ShowsUpright(image, picture); });
            };
            Orvek::DecodedImage shot;
            EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, run.Folder() / "shot.png", upright, shot));
            for (const UprightPicture& picture : kUprightPictures) {
                std::string seen;
                EXPECT_TRUE(ShowsUpright(shot, picture, &seen)) << picture.what << ": " << seen;
            }
            EXPECT_TRUE(run.Close());
            const std::string log = player.Log();
            EXPECT_NE(log.find("SpriteTextureAtlas: Built atlas with 2 textures"), std::string::npos) << log;
            EXPECT_EQ(log.find("Validation Error"), std::string::npos) << log;
        }
    }
}

} // namespace
