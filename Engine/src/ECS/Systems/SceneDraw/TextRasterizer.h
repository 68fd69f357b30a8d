#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvek::ECS {
struct TextComponent;
}

namespace Orvek::Renderer {

/// Turns a text component into an RGBA8 image: word-wrapped, aligned lines over a solid background.
class TextRasterizer {
public:
    /// Largest side of a text texture; larger requests are lowered to it.
    static constexpr uint32_t kMaxTextureSide = 4096;
    /// Font used when the component's font cannot be read.
    static constexpr const char* kFallbackFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    struct Extent {
        uint32_t width = 0;
        uint32_t height = 0;
    };

    /// The size of the image Rasterize makes for this component (its texture size, each side clamped).
    static Extent GetTextureExtent(const ECS::TextComponent& text);

    /// The bytes of the font file at path, read once and kept; null when it cannot be read.
    const std::vector<uint8_t>* GetOrLoadFont(const std::string& path);

    /// The text as GetTextureExtent().width x height RGBA pixels, rows top to bottom.
    /// Empty only when the extent is empty; font failures give the background alone.
    std::vector<uint8_t> Rasterize(const ECS::TextComponent& text);

private:
    std::unordered_map<std::string, std::vector<uint8_t>> fontCache;
};

} // namespace Orvek::Renderer
