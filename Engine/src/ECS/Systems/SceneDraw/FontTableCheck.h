#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Renderer {

/// Why the text rasteriser may not read the font, or empty when it may (or the file is no font at all, which
/// the font reader refuses itself). The rasteriser reads what the file states unchecked: the table directory,
/// the character map, the glyph locations and outlines, the metrics and the kerning, so every offset, count and
/// length it would follow must lie inside the bytes. Fonts with CFF outlines are refused: the reader does not
/// bound those to the file at all.
std::string CheckFontTables(const std::vector<uint8_t>& bytes);

} // namespace Orvek::Renderer
