/*
 * Loads a small scene from JSON text and counts coloured pixels to see what a text record draws on
 * a square. LoadScene puts the record into the square's entity, and the pixel counters then render
 * the view and compare the channels of each pixel. Text and background get different pure colours,
 * so a count tells glyphs from background, and the scene without a record gives the baseline of no
 * green at all.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;

/// A lit square loaded from scene text, with or without a "text" record, drawn off screen.
class TextRecordPixelTest : public Testing::OffscreenSceneTest {
protected:
    static constexpr uint32_t kSize = 128;
    uint32_t TargetSize() const override { return kSize; }

    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        view.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
        // From a distance of 2 the view is about 1.155 high on either side of the centre, so the
        // square, reaching 1, fills 0.866 of each axis: about 75 percent of the target, or some
        // 12,300 of 16,384 pixels.
        view.SetLookAt({0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    }

    /// Loads the scene (the square, a light shining along -z, and textRecord when given) next to the render
    /// system's own entities.
    void LoadScene(const std::string& textRecord)
    {
        // With an empty textRecord the "text" key is left out altogether, so the entity is a plain
        // white square. The v coordinate is 0 at the top edge and 1 at the bottom.
        const std::string square =
            R"({"id": 1, "transform": {"position": [0, 0, 0]}, "material": {"baseColor": [1, 1, 1]},
                "mesh": {"vertices": [{"position": [-1, -1, 0], "normal": [0, 0, 1], "uv": [0, 1]},
                                      {"position": [1, -1, 0], "normal": [0, 0, 1], "uv": [1, 1]},
                                      {"position": [1, 1, 0], "normal": [0, 0, 1], "uv": [1, 0]},
                                      {"position": [-1, 1, 0], "normal": [0, 0, 1], "uv": [0, 0]}],
                         "indices": [0, 1, 2, 2, 3, 0]})" +
            (textRecord.empty() ? "" : ", \"text\": " + textRecord) + "}";
        const std::string light = R"({"id": 2, "transform": {"position": [0, 0, 5]}, "light": {"type": 0}})";
        Scene::SceneSerializer serializer(world.get());
        const Scene::SceneLoadResult result =
            serializer.LoadFromString(R"({"formatVersion": 1, "entities": [)" + square + ", " + light + "]}", false);
        ASSERT_TRUE(result.success) << result.error;
    }

    /// Pixels of the target whose green stands clearly above red and blue.
    std::size_t GreenPixels() { return ChannelPixels(1); }

    /// Pixels of the target whose channel (0 red, 1 green, 2 blue) stands clearly above the other two.
    std::size_t ChannelPixels(std::size_t channel)
    {
        RenderView();
        std::size_t count = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            // The other two channels are reached by wrapping round: for green (1) they are 2 and
            // 0. White or grey pixels count for no channel, since none of their values leads by
            // more than 60.
            const int value = pixels[i + channel];
            count += value > pixels[i + (channel + 1) % 3] + 60 && value > pixels[i + (channel + 2) % 3] + 60 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(TextRecordPixelTest, TextRecordShowsGlyphsInItsColourOnTheSquare)
{
    const char* systemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(systemFont)) {
        GTEST_SKIP() << "font missing: " << systemFont;
    }
    // The record names its font by a path relative to the game's files, so the copy has to be
    // there before the scene is loaded.
    std::filesystem::create_directories(gameFiles / "fonts");
    std::filesystem::copy_file(systemFont, gameFiles / "fonts/sans.ttf");
    LoadScene(R"({"text": "ORVEK", "fontPath": "fonts/sans.ttf", "fontSize": 48, "textureWidth": 128,
                  "textureHeight": 64, "textColor": [0, 1, 0], "bgColor": [0, 0, 0], "paddingX": 4, "paddingY": 4})");
    const std::size_t glyphs = GreenPixels();
    EXPECT_GT(glyphs, 100u) << "glyph pixels in the text colour";
    // Half the target is 8,192 pixels, below the roughly 12,300 the square covers, so a square
    // painted green all over would fail here.
    EXPECT_LT(glyphs, static_cast<std::size_t>(kSize) * kSize / 2) << "only the glyphs, not the whole square";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(TextRecordPixelTest, ATextWhoseFontIsMissingShowsItsBackground)
{
    // Opened before the load, so that a message about the font is caught whether it comes while
    // loading or while drawing.
    Testing::LogCapture log;
    LoadScene(R"({"text": "ORVEK", "fontPath": "fonts/missing.ttf", "fontSize": 48, "textureWidth": 128,
                  "textureHeight": 64, "textColor": [1, 0, 0], "bgColor": [0, 1, 0], "paddingX": 4, "paddingY": 4})");
    EXPECT_GT(GreenPixels(), static_cast<std::size_t>(kSize) * kSize / 2) << "the whole square in the background";
    // The colours are swapped against the test above: red could come from glyphs alone, so a count
    // of zero means none were drawn.
    EXPECT_EQ(ChannelPixels(0), 0u) << "and no text";
    EXPECT_TRUE(log.Contains("TextRasterizer: Failed to open font file: fonts/missing.ttf"));
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(TextRecordPixelTest, SameSceneWithoutTheTextRecordShowsNone)
{
    LoadScene("");
    // The white square must not count as green, or the counts in the other tests would prove
    // nothing about the text.
    EXPECT_EQ(GreenPixels(), 0u);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
