#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvek {
class IContentReader;
}

namespace Orvek::Renderer {

class Texture;
class VulkanContext;

/// An SVG rasterised to non-premultiplied RGBA8, rows top to bottom; empty means no pixels and size 0.
struct RasterizedSVG {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

/// Turns a game's SVG files (content paths, read through its content reader) into pixels or textures, so any
/// texture path may name a vector image.
class SVGLoader {
public:
    /// Largest side of a rasterised SVG; larger documents are scaled down to it.
    static constexpr uint32_t kMaxSide = 4096;

    /// True when the path ends in ".svg", in any letter case.
    static bool IsSVGPath(const std::string& path);

    /// Parses the file (pixels at 96 DPI) and rasterises it at scale; empty on any failure.
    static RasterizedSVG LoadAndRasterize(const IContentReader& content, const std::string& path, float scale);

    /// Rasterises the file and uploads it as an sRGB texture with linear sampling; null on failure.
    static std::shared_ptr<Texture> LoadAsTexture(VulkanContext* context, const IContentReader& content,
                                                  const std::string& path, float scale);
};

} // namespace Orvek::Renderer
