/*
 * Checks how SVG documents become RGBA pixels, from path recognition to rasterising and failure
 * handling. Small documents are built as text, written to a temporary game folder or a pack, and
 * loaded through a ContentSource. The result's size and pixels are then compared, often together
 * with the log line that explains them. A LogCapture has to be alive before the load whose
 * messages it checks. Failed loads are expected to return an empty result and leave the reason in
 * the log.
 */
#include <gtest/gtest.h>

#include <string>

#include "Build/AssetReader.h"
#include "Build/ContentSource.h"
#include "Build/PackWriter.h"
#include "Renderer/SVGLoader.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Renderer {
namespace {

// The sizes are strings, so values such as "0.5" or "0" reach the parser exactly as written.
// Nothing is escaped; the arguments must already be valid inside the markup.
std::string Document(const std::string& width, const std::string& height, const std::string& body = "")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height + "\">" + body +
           "</svg>";
}

TEST(SVGLoaderTest, RecognisesSvgPathsInAnyCase)
{
    // The path has to end in the extension with its dot: ".svg" alone counts, while "svg" and
    // "icon.svgz" do not.
    const std::pair<const char*, bool> cases[] = {
        {"icon.svg", true}, {"ICON.SVG", true},   {"a/b.SvG", true},   {".svg", true},
        {"svg", false},     {"icon.svgz", false}, {"icon.png", false}, {"", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(SVGLoader::IsSVGPath(path), expected) << path;
    }
}

/// SVG files of a game folder, read through its content source.
class SVGFileTest : public ::testing::Test {
protected:
    /// Writes a file into the game folder; its content path.
    std::string Write(const std::string& path, const std::string& text)
    {
        folder.WriteFile(path, text);
        return path;
    }

    // Must stay declared before content: members are initialised in declaration order, and content
    // is built from this folder's path.
    Testing::TempFolder folder;
    Build::ContentSource content = Build::ContentSource::FromFolder(folder.Path());
};

// A red left half and a blue right half, so a swapped channel or a mirrored image shows up in one
// pixel read.
const std::string kTwoBoxes = Document("100", "50",
                                       "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>"
                                       "<rect x=\"50\" y=\"0\" width=\"50\" height=\"50\" fill=\"#0000ff\"/>");

TEST_F(SVGFileTest, RasterisesShapesAtScale)
{
    const std::string path = Write("images/box.svg", kTwoBoxes);
    Testing::LogCapture log;
    const RasterizedSVG svg = SVGLoader::LoadAndRasterize(content, path, 1.5f);
    // These are ASSERTs because the pixel reads below would index outside the buffer if the size
    // were wrong.
    ASSERT_EQ(svg.width, 150u);
    ASSERT_EQ(svg.height, 75u);
    ASSERT_EQ(svg.pixels.size(), 150u * 75u * 4u);
    // Rows are stored top to bottom with four bytes per pixel: pixel (30, 40) starts at (40 * 150
    // + 30) * 4 = 24120.
    auto pixel = [&](uint32_t x, uint32_t y) { return &svg.pixels[(size_t(y) * svg.width + x) * 4]; };
    // At scale 1.5 the colour edge lies at x = 75. Column 30 is document x 20, inside the red box,
    // and column 120 is x 80, inside the blue one.
    const uint8_t* left = pixel(30, 40);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(left[3], 255);
    const uint8_t* right = pixel(120, 40);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);
    EXPECT_EQ(right[3], 255);
    EXPECT_TRUE(log.Contains("SVGLoader: Rasterized '" + path + "' at scale 1.5 -> 150x75"));
}

TEST_F(SVGFileTest, ReadsAPackedGamesFile)
{
    Build::PackWriter pack;
    // This test writes no loose images/box.svg, so the pixels have to come from the pack.
    pack.Add("images/box.svg", kTwoBoxes);
    ASSERT_TRUE(pack.WriteTo(folder / "game.orvpak"));
    Build::AssetReader reader;
    ASSERT_TRUE(reader.Open((folder / "game.orvpak").string(), ""));
    const RasterizedSVG svg =
        SVGLoader::LoadAndRasterize(Build::ContentSource::FromPack(reader, folder.Path()), "images/box.svg", 1.0f);
    ASSERT_EQ(svg.width, 100u);
    EXPECT_EQ(svg.pixels[(size_t(25) * svg.width + 75) * 4 + 2], 255) << "blue on the right";
}

TEST_F(SVGFileTest, CapsTheLongerSideKeepingTheAspect)
{
    const std::string path = Write("big.svg", Document("2000", "1000"));
    Testing::LogCapture log;
    // Scale 4 asks for 8000x4000. Capping the width at 4096 leaves a scale of 4096 / 2000 = 2.048,
    // which gives a height of 2048 and is logged with one decimal as 2.0.
    const RasterizedSVG svg = SVGLoader::LoadAndRasterize(content, path, 4.0f);
    EXPECT_EQ(svg.width, 4096u);
    EXPECT_EQ(svg.height, 2048u);
    EXPECT_TRUE(log.Contains("SVGLoader: Capped SVG dimensions to 4096x2048: " + path));
    EXPECT_TRUE(log.Contains("at scale 2.0 -> 4096x2048"));

    // A sliver keeps one pixel on its short side instead of becoming empty.
    const std::string sliver = Write("sliver.svg", Document("10000", "0.5"));
    // The cap shrinks the height to 0.5 * 0.4096, about 0.2, which would round to no rows at all.
    const RasterizedSVG thin = SVGLoader::LoadAndRasterize(content, sliver, 1.0f);
    EXPECT_EQ(thin.width, 4096u);
    EXPECT_EQ(thin.height, 1u);
    EXPECT_EQ(thin.pixels.size(), 4096u * 4u);
}

TEST_F(SVGFileTest, RoundsSmallSizesUp)
{
    const RasterizedSVG svg = SVGLoader::LoadAndRasterize(content, Write("dot.svg", Document("0.4", "0.4")), 1.0f);
    EXPECT_EQ(svg.width, 1u);
    EXPECT_EQ(svg.height, 1u);
}

TEST_F(SVGFileTest, FailuresGiveEmptyResults)
{
    const std::string zero = Write("zero.svg", Document("0", "10"));
    struct Case {
        std::string path;
        float scale;
        const char* message;
    };
    // The negative and NaN scales use valid documents, so the scale alone makes the size unusable.
    // The last row names a file that exists, because the second row wrote it; it fails for being
    // absolute, not for being missing.
    const Case cases[] = {
        {zero, 1.0f, "SVGLoader: SVG has zero dimensions: "},
        {Write("ok.svg", Document("10", "10")), -2.0f, "SVGLoader: SVG has zero dimensions: "},
        {Write("nan.svg", Document("10", "10")), std::numeric_limits<float>::quiet_NaN(),
         "SVGLoader: SVG has zero dimensions: "},
        {"missing.svg", 1.0f, "SVGLoader: Failed to parse SVG file: "},
        {(folder / "ok.svg").string(), 1.0f, "SVGLoader: Failed to parse SVG file: "}, // absolute: refused
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message logged by an earlier one cannot satisfy this
        // check.
        Testing::LogCapture log;
        const RasterizedSVG svg = SVGLoader::LoadAndRasterize(content, c.path, c.scale);
        EXPECT_TRUE(svg.pixels.empty()) << c.path;
        EXPECT_EQ(svg.width, 0u);
        EXPECT_EQ(svg.height, 0u);
        EXPECT_TRUE(log.Contains(c.message + c.path)) << c.path;
    }
    // The texture route reports the same zero-width document as a null result.
    EXPECT_EQ(SVGLoader::LoadAsTexture(nullptr, content, zero, 1.0f), nullptr);
}

} // namespace
} // namespace Orvek::Renderer
