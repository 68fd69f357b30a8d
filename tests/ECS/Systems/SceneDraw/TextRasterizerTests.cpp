/*
 * Checks how text components become RGBA images, from font lookup through layout to blending. Most
 * tests render a component through the fixture's rasterizer, which reads fonts from a temporary
 * game folder, and then reduce the image to covered pixels and row bands instead of comparing it
 * with stored pictures. Failure cases also read the captured log, because an unusable font yields
 * a plain background that looks the same whatever the cause. The last part damages a real font
 * byte by byte and expects a specific refusal for each kind of damage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Build/AssetReader.h"
#include "Build/ContentSource.h"
#include "Build/PackWriter.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/SceneDraw/TextRasterizer.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Renderer {
namespace {

/// The game's font, a copy of this system font in the test's game folder.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFont = "fonts/sans.ttf";

// Fields not set here keep their defaults, and the tests depend on them: a padding of 16 pixels, a
// font size of 32 and a black background.
ECS::TextComponent MakeText(const std::string& text, uint32_t width = 256, uint32_t height = 128)
{
    ECS::TextComponent component;
    component.text = text;
    component.fontPath = kFont;
    component.textureWidth = width;
    component.textureHeight = height;
    return component;
}

/// Rows and columns where the image differs from its background (alpha above the background's).
struct Coverage {
    // The bounds start inverted so that the first covered pixel replaces all four. They mean
    // nothing while Empty() is true.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    size_t pixels = 0;
    std::vector<bool> rows;

    bool Empty() const { return pixels == 0; }
};

// A pixel counts as covered when its red, green or blue is not zero; alpha is ignored. This needs
// a black background and text that is not black. The width and height must be those the image was
// rendered with, since the vector carries no size of its own.
Coverage Measure(const std::vector<uint8_t>& image, uint32_t width, uint32_t height)
{
    Coverage coverage;
    coverage.rows.assign(height, false);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = &image[(size_t(y) * width + x) * 4];
            if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) {
                continue;
            }
            ++coverage.pixels;
            coverage.rows[y] = true;
            coverage.minX = std::min<int>(coverage.minX, x);
            coverage.maxX = std::max<int>(coverage.maxX, x);
            coverage.minY = std::min<int>(coverage.minY, y);
            coverage.maxY = std::max<int>(coverage.maxY, y);
        }
    }
    return coverage;
}

/// Start rows of the bands of covered rows, top to bottom.
std::vector<int> BandStarts(const Coverage& coverage)
{
    std::vector<int> starts;
    for (size_t y = 0; y < coverage.rows.size(); ++y) {
        // A band starts at a covered row whose upper neighbour is not covered: rows 3, 4, 5 and 9
        // give {3, 9}. Lines that touch merge into one band, and a dotted letter can split a line
        // in two.
        if (coverage.rows[y] && (y == 0 || !coverage.rows[y - 1])) {
            starts.push_back(static_cast<int>(y));
        }
    }
    return starts;
}

/// A rasterizer reading the fonts of a game folder that holds kFont.
class TextRasterizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kSystemFont)) {
            // The skip returns from SetUp, so nothing is copied and the test body does not run.
            GTEST_SKIP() << "font missing: " << kSystemFont;
        }
        // copy_file does not create parent folders, so this has to come first.
        std::filesystem::create_directories(folder / "fonts");
        std::filesystem::copy_file(kSystemFont, folder / kFont);
    }

    std::vector<uint8_t> Render(const ECS::TextComponent& text) { return rasterizer.Rasterize(text); }

    // The order of these members matters: content is built from the folder's path and the
    // rasterizer gets content's address. Destruction runs in reverse, so the rasterizer goes
    // first.
    Testing::TempFolder folder;
    Build::ContentSource content = Build::ContentSource::FromFolder(folder.Path());
    TextRasterizer rasterizer{&content};
};

TEST_F(TextRasterizerTest, EmptyTextOrFontGivesBackgroundOnly)
{
    // Either half being empty is enough to leave only the background.
    for (const auto& [text, font] : {std::pair<std::string, std::string>{"", kFont}, {"Hello", ""}}) {
        ECS::TextComponent component = MakeText(text, 8, 4);
        component.fontPath = font;
        component.bgColor = {0.5f, 0.25f, 2.0f};
        component.bgOpacity = 0.5f;
        const std::vector<uint8_t> image = Render(component);
        ASSERT_EQ(image.size(), 8u * 4u * 4u);
        for (size_t i = 0; i < image.size(); i += 4) {
            // Channels are scaled by 255 and truncated: 0.5 gives 127.5, stored as 127, and 0.25
            // gives 63.75, stored as 63. The 2.0 is clamped to 255.
            EXPECT_EQ(image[i + 0], 127);
            EXPECT_EQ(image[i + 1], 63);
            EXPECT_EQ(image[i + 2], 255);
            EXPECT_EQ(image[i + 3], 127);
        }
    }
}

TEST_F(TextRasterizerTest, GlyphCoverageBlendsTextColourOverBackground)
{
    ECS::TextComponent component = MakeText("Hello");
    component.textColor = {1.0f, 0.0f, 0.0f};
    component.bgOpacity = 0.0f;
    const std::vector<uint8_t> image = Render(component);
    const Coverage coverage = Measure(image, 256, 128);
    ASSERT_FALSE(coverage.Empty());
    // Text starts at the padding and stays on the first line.
    EXPECT_GE(coverage.minX, 16);
    // The few pixels of slack leave room for the blank margin that a font puts to the left of a
    // letter.
    EXPECT_LE(coverage.minX, 20);
    EXPECT_GE(coverage.minY, 16);
    // One line of 32 pixels below the padding, with two pixels of tolerance.
    EXPECT_LT(coverage.maxY, 16 + 32 + 2);
    size_t opaque = 0;
    for (size_t i = 0; i < image.size(); i += 4) {
        // Pure red text over black can never produce green or blue, not even on the soft edges.
        EXPECT_EQ(image[i + 1], 0);
        EXPECT_EQ(image[i + 2], 0);
        // Colour and alpha grow together from a transparent background.
        if (image[i] == 255 && image[i + 3] == 255) {
            ++opaque;
        }
    }
    // Requires fully covered pixels inside the strokes, not just faint edges.
    EXPECT_GT(opaque, 20u);
}

TEST_F(TextRasterizerTest, BlanksBetweenWordsLayOutAsOneSpace)
{
    // The images are compared byte for byte, so leading and trailing blanks must not shift the
    // text either.
    const std::vector<uint8_t> single = Render(MakeText("ab cd"));
    for (const char* text : {"ab   cd", "ab\tcd", "  ab cd  ", "ab \t cd"}) {
        EXPECT_EQ(Render(MakeText(text)), single) << text;
    }
}

TEST_F(TextRasterizerTest, EmptyParagraphOnlyMovesTheBaseline)
{
    // DejaVu Sans has no line gap, so a line is the font size high.
    const Coverage twoLines = Measure(Render(MakeText("a\nb", 256, 256)), 256, 256);
    const Coverage withGap = Measure(Render(MakeText("a\n\nb", 256, 256)), 256, 256);
    const std::vector<int> bandsTwo = BandStarts(twoLines);
    const std::vector<int> bandsGap = BandStarts(withGap);
    ASSERT_EQ(bandsTwo.size(), 2u);
    ASSERT_EQ(bandsGap.size(), 2u);
    EXPECT_EQ(bandsGap[0], bandsTwo[0]);
    // Both second bands begin at the top of the same letter, so its height cancels out and the
    // difference is one line of 32 pixels.
    EXPECT_NEAR(bandsGap[1] - bandsTwo[1], 32, 1);
}

TEST_F(TextRasterizerTest, WrapsAtTextureWidthLessPaddingWhenWrapWidthIsZero)
{
    // Eight "nnnn" words do not fit in 480 pixels on one line (letters without dots keep one band per line).
    std::string words;
    for (int i = 0; i < 8; ++i) {
        words += "nnnn ";
    }
    ECS::TextComponent component = MakeText(words, 512, 256);
    // Zero selects the texture width less the padding on both sides: 512 - 2 * 16 = 480.
    component.wrapWidth = 0.0f;
    const Coverage coverage = Measure(Render(component), 512, 256);
    EXPECT_EQ(BandStarts(coverage).size(), 2u);
    EXPECT_LE(coverage.maxX, 512 - 16);

    // The automatic width follows the texture: 2048 - 32 = 2016 pixels hold all eight words on one
    // line.
    component.textureWidth = 2048;
    const Coverage wide = Measure(Render(component), 2048, 256);
    EXPECT_EQ(BandStarts(wide).size(), 1u);
}

TEST_F(TextRasterizerTest, AlignmentPlacesTheLineInTheAvailableWidth)
{
    ECS::TextComponent component = MakeText("Wide", 512, 64);
    // The line is still placed between the paddings: although this width is 512, the centre is
    // worked out from 480 pixels and the right edge is 512 - 16 = 496.
    component.wrapWidth = 512.0f;
    const Coverage left = Measure(Render(component), 512, 64);
    component.horizontalAlign = 2;
    const Coverage right = Measure(Render(component), 512, 64);
    component.horizontalAlign = 1;
    const Coverage centre = Measure(Render(component), 512, 64);
    // An unknown alignment value falls back to left.
    component.horizontalAlign = 7;
    const Coverage other = Measure(Render(component), 512, 64);

    EXPECT_NEAR(right.maxX, 512 - 16, 4);
    const int lineWidth = left.maxX - left.minX;
    EXPECT_NEAR(centre.minX, 16 + (480 - lineWidth) / 2, 4);
    EXPECT_EQ(other.minX, left.minX);
}

TEST_F(TextRasterizerTest, HighBytesDrawTheMissingGlyph)
{
    const Coverage missing = Measure(Render(MakeText("\xC3")), 256, 128);
    EXPECT_FALSE(missing.Empty());
    const Coverage twice = Measure(Render(MakeText("\xC3\xC3")), 256, 128);
    // Each high byte draws a glyph of its own, so two of them reach further right than one.
    EXPECT_GT(twice.maxX, missing.maxX);
}

TEST_F(TextRasterizerTest, GlyphsPastTheEdgesAreClipped)
{
    // One long word without a blank runs past the right edge, while the negative paddings start it
    // left of and above the image. Pixels that fall outside must be dropped, and the part inside
    // must still be drawn.
    ECS::TextComponent component = MakeText("WWWWWWWWWWWWWWWW", 40, 20);
    component.fontSize = 64.0f;
    component.paddingX = -8.0f;
    component.paddingY = -30.0f;
    const std::vector<uint8_t> image = Render(component);
    EXPECT_EQ(image.size(), 40u * 20u * 4u);
    EXPECT_FALSE(Measure(image, 40, 20).Empty());
}

TEST_F(TextRasterizerTest, OversizedRequestsAreBounded)
{
    ECS::TextComponent component = MakeText("x", 100000, 3);
    const TextRasterizer::Extent extent = TextRasterizer::GetTextureExtent(component);
    // Each side is limited on its own, so the height of 3 stays. Rasterize uses the same limit,
    // which callers need to know when they size a texture for the image.
    EXPECT_EQ(extent.width, TextRasterizer::kMaxTextureSide);
    EXPECT_EQ(extent.height, 3u);
    Testing::LogCapture log;
    EXPECT_EQ(Render(component).size(), size_t(TextRasterizer::kMaxTextureSide) * 3 * 4);
    EXPECT_TRUE(log.Contains("lowered to 4096x3"));

    // A zero side gives an empty vector, not a background.
    component.textureWidth = 0;
    EXPECT_TRUE(Render(component).empty());

    // A huge or meaningless font size must not allocate glyph bitmaps of its size.
    for (float size : {1.0e9f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        ECS::TextComponent huge = MakeText("Hi", 64, 64);
        huge.fontSize = size;
        EXPECT_EQ(Render(huge).size(), 64u * 64u * 4u) << size;
    }
}

TEST_F(TextRasterizerTest, MissingFontGivesTheBackgroundAndIsRetried)
{
    // A font outside the game's folder is as missing as one that is not there.
    for (const std::string& missing : {std::string("fonts/none.ttf"), std::string("/nonexistent/font.ttf")}) {
        SCOPED_TRACE(missing);
        ECS::TextComponent component = MakeText("Hello");
        component.fontPath = missing;
        component.bgColor = {0.0f, 0.0f, 0.0f};
        Testing::LogCapture log;
        const Coverage coverage = Measure(Render(component), 256, 128);
        EXPECT_TRUE(coverage.Empty()) << "nothing drawn over the background";
        EXPECT_TRUE(log.Contains("TextRasterizer: Failed to open font file: " + missing));
        EXPECT_EQ(rasterizer.GetOrLoadFont(missing), nullptr);
        // One message comes from the render and one from the direct call: a failed load is not
        // remembered, so a font that appears later can still be found.
        EXPECT_EQ(log.Count("Failed to open font file: " + missing), 2u);
        EXPECT_EQ(log.Count("TextRasterizer:"), 2u) << "no other font is tried";
    }
    // Each font is read once.
    Testing::LogCapture log;
    // This is the first request for kFont in this test, so it does the load. The later calls and
    // the render reuse the same font, which leaves one log line.
    EXPECT_NE(rasterizer.GetOrLoadFont(kFont), nullptr);
    EXPECT_EQ(rasterizer.GetOrLoadFont(kFont), rasterizer.GetOrLoadFont(kFont));
    EXPECT_FALSE(Measure(Render(MakeText("Hello")), 256, 128).Empty());
    EXPECT_EQ(log.Count("TextRasterizer: Cached font:"), 1u);
}

TEST_F(TextRasterizerTest, ASystemFontIsNoGameFile)
{
    // A system font is not reachable through a text's font path: that stays a game file, refused here.
    ECS::TextComponent component = MakeText("Hello");
    // The file does exist, or SetUp would have skipped the test, so the failure comes from the
    // path check and not from an absent file.
    component.fontPath = kSystemFont;
    Testing::LogCapture log;
    EXPECT_TRUE(Measure(Render(component), 256, 128).Empty());
    EXPECT_EQ(rasterizer.GetOrLoadFont(kSystemFont), nullptr);
    EXPECT_TRUE(log.Contains("refusing path outside the content folder"));
    // Without a content reader every text is its background.
    TextRasterizer withoutContent;
    EXPECT_EQ(withoutContent.GetOrLoadFont(kFont), nullptr);
    EXPECT_TRUE(Measure(withoutContent.Rasterize(MakeText("Hello")), 256, 128).Empty());
}

TEST_F(TextRasterizerTest, APackedGamesFontComesFromItsPack)
{
    Build::PackWriter pack;
    // The packed name differs from the loose file's name, so a successful load can only have come
    // from the pack.
    pack.Add("fonts/packed.ttf", Testing::ReadFileBytes(folder / kFont));
    ASSERT_TRUE(pack.WriteTo(folder / "game.orvpak"));
    Build::AssetReader reader;
    ASSERT_TRUE(reader.Open((folder / "game.orvpak").string(), ""));
    const Build::ContentSource packed = Build::ContentSource::FromPack(reader, folder.Path());
    TextRasterizer fromPack(&packed);
    ECS::TextComponent component = MakeText("Hello");
    component.fontPath = "fonts/packed.ttf";
    Testing::LogCapture log;
    const std::vector<uint8_t> packedImage = fromPack.Rasterize(component);
    EXPECT_EQ(packedImage, Render(MakeText("Hello"))) << "the packed copy draws as the loose one";
    EXPECT_TRUE(log.Contains("TextRasterizer: Cached font: fonts/packed.ttf"));
    EXPECT_TRUE(Measure(Render(component), 256, 128).Empty()) << "the loose-files rasterizer lacks it";
    // The packed rasterizer logged no failure; the single message belongs to the loose-files
    // render just above.
    EXPECT_EQ(log.Count("TextRasterizer: Failed to open font file: fonts/packed.ttf"), 1u);
}

TEST_F(TextRasterizerTest, FileThatIsNoFontGivesTheBackground)
{
    // Neither content begins with a font signature, so the log reports a failed init and not a
    // refused file as for damaged fonts. The size in the file name gives each content its own
    // path.
    for (const std::string& bytes : {std::string("x"), std::string(200, 'z')}) {
        ECS::TextComponent component = MakeText("Hello", 16, 16);
        component.fontPath = "font" + std::to_string(bytes.size()) + ".ttf";
        folder.WriteFile(component.fontPath, bytes);
        Testing::LogCapture log;
        const std::vector<uint8_t> image = Render(component);
        EXPECT_EQ(image.size(), 16u * 16u * 4u);
        EXPECT_TRUE(Measure(image, 16, 16).Empty());
        EXPECT_TRUE(log.Contains("TextRasterizer: Failed to init font: " + component.fontPath));
    }
}

/// The byte offset of a table's directory entry in a single font (not a collection), or 0 when absent.
std::size_t TableEntry(const std::vector<uint8_t>& font, const char* tag)
{
    // All numbers in the font are big-endian. The table count is at bytes 4 and 5, the directory
    // starts at byte 12, and each entry takes 16 bytes: tag, checksum, offset at +8 and length at
    // +12. Entry 2 is thus at 12 + 2 * 16 = 44. No entry can lie at 0, which frees that value to
    // mean absent.
    const std::size_t tables = (std::size_t(font[4]) << 8) | font[5];
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + i * 16;
        if (std::equal(tag, tag + 4, font.begin() + std::ptrdiff_t(entry))) {
            return entry;
        }
    }
    return 0;
}

// Overwrites count bytes in place, lowest byte last: 64 with a count of 4 becomes 00 00 00 40. The
// bytes must already exist, since the vector is not grown.
void PutBigEndian(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8) {
        bytes[at + std::size_t(i)] = uint8_t(value & 0xff);
    }
}

/// Where a table of a single font starts.
std::size_t TableStart(const std::vector<uint8_t>& font, const char* tag)
{
    // The tag must be present. For an absent one the entry is 0, and header bytes 8 to 11 would be
    // read as the offset.
    const std::size_t entry = TableEntry(font, tag);
    return (std::size_t(font[entry + 8]) << 24) | (std::size_t(font[entry + 9]) << 16) |
           (std::size_t(font[entry + 10]) << 8) | font[entry + 11];
}

TEST_F(TextRasterizerTest, AFontWhoseTablesOrGlyphsLiePastTheirEndsIsRefusedAndTheTextIsItsBackground)
{
    const std::vector<uint8_t> real = Testing::ReadFileBytes(folder / kFont);
    ASSERT_NE(TableEntry(real, "glyf"), 0u);
    // spoil changes a copy of the real font in place, and reason is the text the log must then
    // contain.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* reason;
    };
    // The numbers are chosen to break one rule each. A glyf offset of size - 16 leaves 16 bytes
    // for a table whose length is unchanged. A loca length of 0xfffffff0 would wrap in a 32-bit
    // sum, so offset 1000 would seem to end at 984. A count of 0xffff needs a directory of 12 +
    // 65535 * 16 = 1048572 bytes. In hhea, offset 34 holds the number of long metrics; in cmap,
    // offset 2 holds the number of encodings.
    const Case cases[] = {
        {"cut to a tenth", [](std::vector<uint8_t>& f) { f.resize(f.size() / 10); }, "runs past the file's end"},
        {"glyf offset past the end",
         [](std::vector<uint8_t>& f) { PutBigEndian(f, TableEntry(f, "glyf") + 8, uint32_t(f.size()) - 16, 4); },
         "table 'glyf' runs past the file's end"},
        {"loca length past the end",
         [](std::vector<uint8_t>& f) { PutBigEndian(f, TableEntry(f, "loca") + 12, 0xfffffff0u, 4); },
         "table 'loca' runs past the file's end"},
        {"table count past the end", [](std::vector<uint8_t>& f) { PutBigEndian(f, 4, 0xffff, 2); },
         "table directory runs past the file's end"},
        {"head too short", [](std::vector<uint8_t>& f) { PutBigEndian(f, TableEntry(f, "head") + 12, 8, 4); },
         "table 'head' is too short"},
        {"header cut short", [](std::vector<uint8_t>& f) { f.resize(8); }, "font header cut short"},
        {"collection naming a font past the end",
         [](std::vector<uint8_t>& f) {
             // Sixteen bytes in all: the collection tag, a version, a count of one font and its
             // offset, 0x7fffffff.
             f.assign({'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xff});
         },
         "font collection names a font past the file's end"},
        // What the reader follows inside the tables: the glyph locations, the character map, the metrics.
        {"glyf too short for its glyphs",
         [](std::vector<uint8_t>& f) { PutBigEndian(f, TableEntry(f, "glyf") + 12, 64, 4); },
         "lies outside the 'glyf' table"},
        {"maxp at offset 0, which reads as no maxp",
         [](std::vector<uint8_t>& f) { PutBigEndian(f, TableEntry(f, "maxp") + 8, 0, 4); }, "font has no 'maxp' table"},
        {"no glyf, so CFF outlines", [](std::vector<uint8_t>& f) { f[TableEntry(f, "glyf") + 3] = 'x'; },
         "font has no TrueType outlines"},
        {"no long metrics", [](std::vector<uint8_t>& f) { PutBigEndian(f, TableStart(f, "hhea") + 34, 0, 2); },
         "table 'hmtx' is too short"},
        {"more encodings than the cmap holds",
         [](std::vector<uint8_t>& f) { PutBigEndian(f, TableStart(f, "cmap") + 2, 0xffff, 2); },
         "table 'cmap' lists more encodings than it holds"},
        {"a composite glyph made of itself",
         [](std::vector<uint8_t>& f) {
             // Glyph 0 becomes one component, glyph 0 again, with byte offsets.
             const std::size_t glyph = TableStart(f, "glyf");
             // A contour count of 0xffff is -1 as a signed number, which marks a composite glyph.
             PutBigEndian(f, glyph, 0xffff, 2);
             // The component list follows the 10-byte glyph header. In these flags the bit for
             // word-sized arguments is clear, and so is the bit that announces another component,
             // so the list ends after one.
             PutBigEndian(f, glyph + 10, 0x0002, 2);
             PutBigEndian(f, glyph + 12, 0, 2);
         },
         "composite glyph 0 nests too deep"},
        {"TrueType 1 magic with a directory past the end",
         [](std::vector<uint8_t>& f) {
             // The bytes are '1', 0, 0, 0, another signature for TrueType data. The directory
             // check has to apply to it as well.
             PutBigEndian(f, 0, 0x31000000u, 4);
             PutBigEndian(f, 4, 0xffff, 2);
         },
         "table directory runs past the file's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so the damage does not add up.
        std::vector<uint8_t> spoiled = real;
        c.spoil(spoiled);
        ECS::TextComponent component = MakeText("Hello");
        // The case name becomes a file name, so it must be unique and free of slashes.
        component.fontPath = "fonts/" + std::string(c.name) + ".ttf";
        folder.WriteFile(component.fontPath, spoiled);
        Testing::LogCapture log;
        EXPECT_TRUE(Measure(Render(component), 256, 128).Empty()) << "nothing drawn over the background";
        EXPECT_TRUE(log.Contains("TextRasterizer: Refused font file " + component.fontPath + ": "));
        EXPECT_TRUE(log.Contains(c.reason));
        EXPECT_EQ(log.Count("TextRasterizer:"), 1u) << "no other font is tried";
        // Comes after the log count, because a further load attempt could log again.
        EXPECT_EQ(rasterizer.GetOrLoadFont(component.fontPath), nullptr);
    }
}

} // namespace
} // namespace Orvek::Renderer
