#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Math/Vector3.h"

namespace Orvek::Renderer {

/// Six square RGBA8 faces in cube-map order +X, -X, +Y, -Y, +Z, -Z, rows top to bottom.
struct CubeFaces {
    uint32_t size = 0;
    std::array<std::vector<uint8_t>, 6> faces;
};

/// A colour channel as a byte: x 255, clamped to 0..255, truncated.
uint8_t ColorChannelByte(float value);
/// A Radiance HDR channel tone-mapped to a byte (c / (1 + c) x 255, truncated); NaN and negative values give 0,
/// positive infinity 255.
uint8_t ToneMappedByte(float value);
/// The direction of pixel (column, row) of face on a cube of size texels per side (pixel centres).
Math::Vector3 CubeFaceDirection(uint32_t face, uint32_t column, uint32_t row, uint32_t size);
/// The three-colour gradient on 64-texel faces: top above, bottom below, a flat horizon band between.
CubeFaces ProceduralSkyFaces(const Math::Vector3& top, const Math::Vector3& bottom, const Math::Vector3& horizon);
/// Six 4 x 4 faces of one colour.
CubeFaces SolidSkyFaces(const Math::Vector3& colour);

} // namespace Orvek::Renderer
