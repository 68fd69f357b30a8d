#include <gtest/gtest.h>

#include <string>

#include "Renderer/SVGLoader.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Renderer {
namespace {

std::string Document(const std::string& width, const std::string& height, const std::string& body = "")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height + "\">" + body +
           "</svg>";
}

TEST(SVGLoaderTest, RecognisesSvgPathsInAnyCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"icon.svg", true}, {"ICON.SVG", true},   {"a/b.SvG", true},   {".svg", true},
        {"svg", false},     {"icon.svgz", false}, {"icon.png", false}, {"", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(SVGLoader::IsSVGPath(path), expected) << path;
    }
}

TEST(SVGLoaderTest, RasterisesShapesAtScale)
{
    Testing::TempFolder folder;
    const std::string path =
        folder
            .WriteFile("box.svg", Document("100", "50",
                                           "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>"
                                           "<rect x=\"50\" y=\"0\" width=\"50\" height=\"50\" fill=\"#0000ff\"/>"))
            .string();
    Testing::LogCapture log;
    const RasterizedSVG svg = SVGLoader::LoadAndRasterize(path, 1.5f);
    ASSERT_EQ(svg.width, 150u);
    ASSERT_EQ(svg.height, 75u);
    ASSERT_EQ(svg.pixels.size(), 150u * 75u * 4u);
    auto pixel = [&](uint32_t x, uint32_t y) { return &svg.pixels[(size_t(y) * svg.width + x) * 4]; };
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

TEST(SVGLoaderTest, CapsTheLongerSideKeepingTheAspect)
{
    Testing::TempFolder folder;
    const std::string path = folder.WriteFile("big.svg", Document("2000", "1000")).string();
    Testing::LogCapture log;
    const RasterizedSVG svg = SVGLoader::LoadAndRasterize(path, 4.0f);
    EXPECT_EQ(svg.width, 4096u);
    EXPECT_EQ(svg.height, 2048u);
    EXPECT_TRUE(log.Contains("SVGLoader: Capped SVG dimensions to 4096x2048: " + path));
    EXPECT_TRUE(log.Contains("at scale 2.0 -> 4096x2048"));

    // A sliver keeps one pixel on its short side instead of becoming empty.
    const std::string sliver = folder.WriteFile("sliver.svg", Document("10000", "0.5")).string();
    const RasterizedSVG thin = SVGLoader::LoadAndRasterize(sliver, 1.0f);
    EXPECT_EQ(thin.width, 4096u);
    EXPECT_EQ(thin.height, 1u);
    EXPECT_EQ(thin.pixels.size(), 4096u * 4u);
}

TEST(SVGLoaderTest, RoundsSmallSizesUp)
{
    Testing::TempFolder folder;
    const RasterizedSVG svg =
        SVGLoader::LoadAndRasterize(folder.WriteFile("dot.svg", Document("0.4", "0.4")).string(), 1.0f);
    EXPECT_EQ(svg.width, 1u);
    EXPECT_EQ(svg.height, 1u);
}

TEST(SVGLoaderTest, FailuresGiveEmptyResults)
{
    Testing::TempFolder folder;
    const std::string zero = folder.WriteFile("zero.svg", Document("0", "10")).string();
    struct Case {
        std::string path;
        float scale;
        const char* message;
    };
    const Case cases[] = {
        {zero, 1.0f, "SVGLoader: SVG has zero dimensions: "},
        {folder.WriteFile("ok.svg", Document("10", "10")).string(), -2.0f, "SVGLoader: SVG has zero dimensions: "},
        {folder.WriteFile("nan.svg", Document("10", "10")).string(), std::numeric_limits<float>::quiet_NaN(),
         "SVGLoader: SVG has zero dimensions: "},
        {(folder / "missing.svg").string(), 1.0f, "SVGLoader: Failed to parse SVG file: "},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        const RasterizedSVG svg = SVGLoader::LoadAndRasterize(c.path, c.scale);
        EXPECT_TRUE(svg.pixels.empty()) << c.path;
        EXPECT_EQ(svg.width, 0u);
        EXPECT_EQ(svg.height, 0u);
        EXPECT_TRUE(log.Contains(c.message + c.path)) << c.path;
    }
    EXPECT_EQ(SVGLoader::LoadAsTexture(nullptr, zero, 1.0f), nullptr);
}

} // namespace
} // namespace Orvek::Renderer
