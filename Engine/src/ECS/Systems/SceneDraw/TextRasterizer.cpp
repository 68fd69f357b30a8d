/*
 * Draws a text component into an RGBA pixel buffer on the CPU with stb_truetype. Rasterize settles
 * the size, fills the background, fetches the font through GetOrLoadFont and Keep, wraps the text
 * into lines and blends the glyphs one by one through Canvas. A zero-sized texture gives an empty
 * buffer, while a missing or unusable font gives the plain background. Accepted font bytes stay in
 * m_FontCache, where later calls look first.
 */
#include "ECS/Systems/SceneDraw/TextRasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "Core/IContentReader.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/SceneDraw/FontTableCheck.h"
#include "Logging/Logger.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace Orvek::Renderer {
namespace {

// A glyph bitmap larger than this is not drawn: a huge font size must not exhaust memory.
constexpr int64_t kMaxGlyphPixels = int64_t(TextRasterizer::kMaxTextureSide) * TextRasterizer::kMaxTextureSide;

// width is in pixels and is kept from the layout so that alignment need not measure the line
// again.
struct TextLine {
    std::string text;
    float width = 0.0f;
};

uint8_t ToColorByte(float value)
{
    // NaN fails both comparisons and ends at 0.
    const float clamped = value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
    // The fraction is cut off, so 0.5 becomes 127. Without the clamp, converting a value outside
    // the byte range would be undefined.
    return static_cast<uint8_t>(clamped * 255.0f);
}

// Truncation toward zero that stays defined for NaN and values outside int.
int ToPixel(float value)
{
    // NaN is the one value unequal to itself, and std::clamp would hand it on to the cast.
    if (!(value == value)) {
        return 0;
    }
    // Lies below the int maximum of about 2.1e9.
    constexpr float kLimit = 1.0e9f;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// A glyph box edge in pixels; huge font sizes stay far outside the texture instead of overflowing.
int64_t ToBoxEdge(double value)
{
    constexpr double kLimit = 1.0e12;
    return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

// Turns font units into pixels at one scale for both the layout and the drawing. It keeps a
// reference to the font, which must outlive it.
class FontMetrics {
public:
    FontMetrics(const stbtt_fontinfo& font, float scale) : font(font), scale(scale) {}

    // Bytes are signed characters: codes 0x80..0xFF become negative and fall to the missing glyph.
    int Glyph(char ch) const
    {
        // The character map may name any glyph number; the metrics are only checked for the font's own glyphs.
        const int code = static_cast<signed char>(ch);
        const int glyph = code < 0 ? 0 : stbtt_FindGlyphIndex(&font, code);
        return glyph >= 0 && glyph < font.numGlyphs ? glyph : 0;
    }

    float Advance(char ch) const
    {
        int advance = 0;
        int bearing = 0;
        stbtt_GetGlyphHMetrics(&font, Glyph(ch), &advance, &bearing);
        return static_cast<float>(advance) * scale;
    }

    // The adjustment between two neighbours, often negative to draw them closer. Advance does not
    // include it.
    float Kern(char a, char b) const
    {
        return static_cast<float>(stbtt_GetGlyphKernAdvance(&font, Glyph(a), Glyph(b))) * scale;
    }

    // Kerning counts between characters, not after the last one. Rasterize moves its pen by the
    // same sums inside a word.
    float WordWidth(const std::string& word) const
    {
        float width = 0.0f;
        for (size_t i = 0; i < word.size(); ++i) {
            width += Advance(word[i]);
            if (i + 1 < word.size()) {
                width += Kern(word[i], word[i + 1]);
            }
        }
        return width;
    }

    const stbtt_fontinfo& font;
    float scale;
};

// Empty parts are kept: "a", two line breaks and "b" give three entries with an empty one in the
// middle, and an empty text gives one empty entry.
std::vector<std::string> SplitParagraphs(const std::string& text)
{
    std::vector<std::string> paragraphs;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            paragraphs.push_back(text.substr(start));
            return paragraphs;
        }
        paragraphs.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Runs of blanks and tabs act as one separator, and those at either end vanish, so indentation is
// not kept.
std::vector<std::string> SplitWords(const std::string& paragraph)
{
    std::vector<std::string> words;
    std::string current;
    for (char ch : paragraph) {
        if (ch == ' ' || ch == '\t') {
            if (!current.empty()) {
                words.push_back(std::move(current));
                // A moved-from string holds an unspecified value, so it has to be cleared before
                // reuse.
                current.clear();
            }
        } else {
            current.push_back(ch);
        }
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

// Greedy wrapping: a word joins the line while it fits. With avail 100, a space of 5 and words of
// 40, 50 and 30, the first two make 95, and the third would reach 130 and starts a new line. A
// word wider than avail is not split and gets a line to itself.
void LayoutParagraph(const std::string& paragraph, const FontMetrics& metrics, float avail,
                     std::vector<TextLine>& outLines)
{
    const std::vector<std::string> words = SplitWords(paragraph);
    if (words.empty()) {
        // A blank paragraph still adds a line, so that it takes up height in the picture.
        outLines.push_back({});
        return;
    }
    const float spaceWidth = metrics.Advance(' ');
    TextLine line;
    for (const std::string& word : words) {
        const float wordWidth = metrics.WordWidth(word);
        if (line.text.empty()) {
            line.text = word;
            line.width = wordWidth;
        } else if (line.width + spaceWidth + wordWidth > avail) {
            outLines.push_back(std::move(line));
            line = TextLine{word, wordWidth};
        } else {
            line.text += ' ';
            line.text += word;
            line.width += spaceWidth + wordWidth;
        }
    }
    outLines.push_back(std::move(line));
}

// Borrows the pixel buffer, which must hold width * height * 4 bytes.
struct Canvas {
    std::vector<uint8_t>& pixels;
    int width;
    int height;
    uint8_t color[3];

    void Blend(int px, int py, uint8_t coverage)
    {
        // Clips the glyph parts left of and above the texture, which DrawGlyph still rasterises.
        if (coverage == 0 || px < 0 || py < 0 || px >= width || py >= height) {
            return;
        }
        uint8_t* pixel = &pixels[(size_t(py) * size_t(width) + size_t(px)) * 4];
        const float alpha = coverage / 255.0f;
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<uint8_t>(color[c] * alpha + pixel[c] * (1.0f - alpha));
        }
        // Alpha can grow but not fall: the coverage weighted by itself is added. Coverage 51 has
        // alpha 0.2 and adds 10.2, while 255 brings any pixel to 255.
        pixel[3] = static_cast<uint8_t>(std::min(pixel[3] + coverage * alpha, 255.0f));
    }
};

// Returns false when the glyph was too large to draw.
bool DrawGlyph(const FontMetrics& metrics, char ch, int originX, int originY, Canvas& canvas)
{
    const int glyph = metrics.Glyph(ch);
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // A glyph without an outline, such as a space, has no box and counts as drawn.
    if (!stbtt_GetGlyphBox(&metrics.font, glyph, &xMin, &yMin, &xMax, &yMax)) {
        return true;
    }
    const float scale = metrics.scale;
    const int64_t x0 = ToBoxEdge(std::floor(double(xMin) * scale));
    // Font y points up and image y down, so the negated yMax is the top edge. Rounding outwards
    // keeps partly covered pixels: yMax 705 and yMin -201 at scale 0.5 give rows -353 to 101.
    const int64_t y0 = ToBoxEdge(std::floor(-double(yMax) * scale));
    const int64_t x1 = ToBoxEdge(std::ceil(double(xMax) * scale));
    const int64_t y1 = ToBoxEdge(std::ceil(-double(yMin) * scale));
    int64_t w = x1 - x0;
    int64_t h = y1 - y0;
    if (w <= 0 || h <= 0) {
        return true;
    }
    const int64_t left = x0 + originX;
    const int64_t top = y0 + originY;
    // Only the part up to the right and bottom edges is rasterised; clipping there keeps the bitmap small.
    w = std::min<int64_t>(w, int64_t(canvas.width) - left);
    h = std::min<int64_t>(h, int64_t(canvas.height) - top);
    // A glyph wholly outside the texture is no failure, so it causes no warning.
    if (w <= 0 || h <= 0 || left + w <= 0 || top + h <= 0) {
        return true;
    }
    // Both sides are tested before the product, which could otherwise overflow int64_t. They can
    // still exceed the canvas, because the part beyond the left or top edge is included.
    if (w > kMaxGlyphPixels || h > kMaxGlyphPixels || w * h > kMaxGlyphPixels) {
        return false;
    }
    std::vector<uint8_t> bitmap(size_t(w * h), 0);
    // The bitmap starts at the glyph box's top left corner, rounded down as x0 and y0 are, so a
    // reduced w or h cuts off the right or bottom.
    stbtt_MakeGlyphBitmap(&metrics.font, bitmap.data(), int(w), int(h), int(w), scale, scale, glyph);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            canvas.Blend(int(left + x), int(top + y), bitmap[size_t(y * w + x)]);
        }
    }
    return true;
}

} // namespace

// Rasterize sizes its buffer by this extent, so a texture filled from those pixels needs the same
// extent rather than the component's own size.
TextRasterizer::Extent TextRasterizer::GetTextureExtent(const ECS::TextComponent& text)
{
    return {std::min(text.textureWidth, kMaxTextureSide), std::min(text.textureHeight, kMaxTextureSide)};
}

// Stores the bytes if they were read, are not empty and pass CheckFontTables. Otherwise it logs
// the reason and returns null with nothing cached. The pointer refers to the cache's own entry and
// must not be used once that entry is gone.
const std::vector<uint8_t>* TextRasterizer::Keep(const std::string& path, bool read, std::vector<uint8_t> bytes)
{
    if (!read) {
        ORVEK_LOG_ERROR(RENDER, "TextRasterizer: Failed to open font file: %s", path.c_str());
        return nullptr;
    }
    if (bytes.empty()) {
        ORVEK_LOG_ERROR(RENDER, "TextRasterizer: Empty font file: %s", path.c_str());
        return nullptr;
    }
    if (const std::string fault = CheckFontTables(bytes); !fault.empty()) {
        ORVEK_LOG_ERROR(RENDER, "TextRasterizer: Refused font file %s: %s", path.c_str(), fault.c_str());
        return nullptr;
    }
    // emplace leaves an existing entry for the path unchanged, and its bytes are then the ones
    // returned.
    auto [entry, inserted] = m_FontCache.emplace(path, std::move(bytes));
    ORVEK_LOG_INFO(RENDER, "TextRasterizer: Cached font: %s", path.c_str());
    return &entry->second;
}

const std::vector<uint8_t>* TextRasterizer::GetOrLoadFont(const std::string& path)
{
    if (auto found = m_FontCache.find(path); found != m_FontCache.end()) {
        return &found->second;
    }
    std::vector<uint8_t> bytes;
    // Without a content reader the font counts as unreadable, and Keep reports it like a failed
    // read.
    const bool read = m_Content != nullptr && m_Content->Read(path, bytes);
    return Keep(path, read, std::move(bytes));
}

// The result holds four bytes per pixel in the order red, green, blue, alpha, with the top row
// first.
std::vector<uint8_t> TextRasterizer::Rasterize(const ECS::TextComponent& text)
{
    const Extent extent = GetTextureExtent(text);
    if (extent.width != text.textureWidth || extent.height != text.textureHeight) {
        ORVEK_LOG_WARN(RENDER, "TextRasterizer: Texture size %ux%u lowered to %ux%u", text.textureWidth,
                       text.textureHeight, extent.width, extent.height);
    }
    if (extent.width == 0 || extent.height == 0) {
        ORVEK_LOG_WARN(RENDER, "TextRasterizer: Texture size %ux%u is empty", extent.width, extent.height);
        return {};
    }
    const int W = static_cast<int>(extent.width);
    const int H = static_cast<int>(extent.height);

    std::vector<uint8_t> pixels(size_t(W) * size_t(H) * 4);
    const uint8_t background[4] = {ToColorByte(text.bgColor.x), ToColorByte(text.bgColor.y),
                                   ToColorByte(text.bgColor.z), ToColorByte(text.bgOpacity)};
    for (size_t i = 0; i < pixels.size(); i += 4) {
        std::copy(background, background + 4, &pixels[i]);
    }
    if (text.text.empty() || text.fontPath.empty()) {
        return pixels;
    }

    const std::string& fontPath = text.fontPath;
    // A font that cannot be read leaves the background alone; the next call tries it again.
    const std::vector<uint8_t>* fontBytes = GetOrLoadFont(fontPath);
    if (fontBytes == nullptr || fontBytes->empty()) {
        return pixels;
    }

    // stb_truetype keeps a pointer to the font bytes instead of a copy, so the cached entry must
    // stay in place until drawing ends.
    stbtt_fontinfo font{};
    // The font reader trusts the header it reads: a file shorter than one cannot be a font, and the tables
    // of every kept font lie inside its bytes (CheckFontTables).
    constexpr size_t kMinimumFontBytes = 12;
    const int offset = fontBytes->size() >= kMinimumFontBytes ? stbtt_GetFontOffsetForIndex(fontBytes->data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&font, fontBytes->data(), offset)) {
        ORVEK_LOG_ERROR(RENDER, "TextRasterizer: Failed to init font: %s", fontPath.c_str());
        return pixels;
    }

    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    // The negated comparison also catches a NaN size. A height of zero or less would make the
    // scale below infinite or negative.
    if (ascent - descent <= 0 || !(text.fontSize > 0.0f) || !std::isfinite(text.fontSize)) {
        ORVEK_LOG_WARN(RENDER, "TextRasterizer: Nothing to draw at font size %f with %s", text.fontSize,
                       fontPath.c_str());
        return pixels;
    }
    const float scale = text.fontSize / static_cast<float>(ascent - descent);
    const float lineHeight = static_cast<float>(ascent - descent + lineGap) * scale;
    const FontMetrics metrics(font, scale);

    float avail = text.wrapWidth - 2.0f * text.paddingX;
    // A wrap width of 0, or one used up by the padding, falls back to the texture width: 256 with
    // paddingX 8 leaves 240.
    if (!(avail > 0.0f)) {
        avail = static_cast<float>(W) - 2.0f * text.paddingX;
    }

    std::vector<TextLine> lines;
    for (const std::string& paragraph : SplitParagraphs(text.text)) {
        LayoutParagraph(paragraph, metrics, avail, lines);
    }

    Canvas canvas{
        pixels, W, H, {ToColorByte(text.textColor.x), ToColorByte(text.textColor.y), ToColorByte(text.textColor.z)}};
    // Gathered over all glyphs so that one call logs one warning.
    bool glyphRefused = false;
    // Puts the first baseline one ascent below the top padding, as glyphs extend upwards from it.
    float baseline = static_cast<float>(ascent) * scale + text.paddingY;
    for (const TextLine& line : lines) {
        if (line.text.empty()) {
            baseline += lineHeight;
            continue;
        }
        float x = text.paddingX;
        // 1 centres, 2 aligns right and other values align left. With avail 240, line width 100
        // and padding 8, x becomes 78 or 148.
        if (text.horizontalAlign == 1) {
            x = (avail - line.width) * 0.5f + text.paddingX;
        } else if (text.horizontalAlign == 2) {
            x = text.paddingX + avail - line.width;
        }
        for (size_t i = 0; i < line.text.size(); ++i) {
            const char ch = line.text[i];
            // x stays a float and is cut to a whole pixel for each glyph alone, so the rounding
            // does not add up along the line.
            if (!DrawGlyph(metrics, ch, ToPixel(x), ToPixel(baseline), canvas)) {
                glyphRefused = true;
            }
            x += metrics.Advance(ch);
            if (i + 1 < line.text.size()) {
                x += metrics.Kern(ch, line.text[i + 1]);
            }
        }
        baseline += lineHeight;
        // Tested after drawing, so the first line with text appears even in a texture too low for
        // it. The lines left over are dropped.
        if (baseline > static_cast<float>(H) - text.paddingY) {
            break;
        }
    }
    if (glyphRefused) {
        ORVEK_LOG_WARN(RENDER, "TextRasterizer: Glyphs too large to draw at font size %f were skipped", text.fontSize);
    }
    return pixels;
}

} // namespace Orvek::Renderer
