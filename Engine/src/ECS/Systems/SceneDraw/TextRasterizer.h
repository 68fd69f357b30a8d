#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvek {
class IContentReader;
}

namespace Orvek::ECS {
struct TextComponent;
}

namespace Orvek::Renderer {

/// Turns a text component into an RGBA8 image: word-wrapped, aligned lines over a solid background. The
/// component's font is a game file, read through the game's content reader; without it only the background shows.
class TextRasterizer {
public:
    /// content: where game fonts are read from (not owned; null reads none, so every text is its background).
    explicit TextRasterizer(const IContentReader* content = nullptr) : m_Content(content) {}

    /// Largest side of a text texture; larger requests are lowered to it.
    static constexpr uint32_t kMaxTextureSide = 4096;

    struct Extent {
        uint32_t width = 0;
        uint32_t height = 0;
    };

    /// The size of the image Rasterize makes for this component (its texture size, each side clamped).
    static Extent GetTextureExtent(const ECS::TextComponent& text);

    /// The bytes of the game's font file at path (a content path), read once and kept; null when it cannot
    /// be read (tried again next time).
    const std::vector<uint8_t>* GetOrLoadFont(const std::string& path);

    /// The text as GetTextureExtent().width x height RGBA pixels, rows top to bottom.
    /// Empty only when the extent is empty; font failures give the background alone.
    std::vector<uint8_t> Rasterize(const ECS::TextComponent& text);

private:
    /// Caches bytes under path, or logs why they are no font file; null then.
    const std::vector<uint8_t>* Keep(const std::string& path, bool read, std::vector<uint8_t> bytes);

    const IContentReader* m_Content;
    std::unordered_map<std::string, std::vector<uint8_t>> m_FontCache;
};

} // namespace Orvek::Renderer
