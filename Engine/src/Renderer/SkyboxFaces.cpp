/*
 * Generates the RGBA8 pixels of cube map faces on the CPU. CubeFaceDirection turns a texel into a
 * direction, from which ProceduralSkyFaces picks a gradient colour by height, while SolidSkyFaces
 * repeats one pixel everywhere. ColorChannelByte converts the channels of both; ToneMappedByte is
 * the variant for values above 1.
 */
#include "Renderer/SkyboxFaces.h"

#include <algorithm>
#include <cmath>

namespace Orvek::Renderer {

namespace {

constexpr uint32_t kProceduralSize = 64;
constexpr uint32_t kSolidSize = 4;

struct FaceBasis {
    Math::Vector3 normal; ///< outward
    Math::Vector3 across; ///< along the columns
    Math::Vector3 down;   ///< down the rows
};

// Layer order +X, -X, +Y, -Y, +Z, -Z with the axes Vulkan uses for cube lookups; changing an entry
// would turn or mirror that face against its neighbours.
constexpr FaceBasis kSkyboxFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
};

Math::Vector3 MixFaceColour(const Math::Vector3& a, const Math::Vector3& b, float s) { return a * (1.0f - s) + b * s; }

} // namespace

uint8_t ColorChannelByte(float value)
{
    // Negated so that NaN gives 0 as well. The cap below comes before the cast, since converting
    // an out-of-range float to a byte is undefined. 0.5 gives 127.5, cut to 127.
    if (!(value > 0.0f)) {
        return 0;
    }
    return static_cast<uint8_t>(std::min(value * 255.0f, 255.0f));
}

uint8_t ToneMappedByte(float value)
{
    // Infinity over infinity would be NaN, so it is answered first. Finite values follow v / (1 +
    // v): 1 gives 127 and 3 gives 191.
    if (std::isinf(value) && value > 0.0f) {
        return 255;
    }
    if (!(value > 0.0f)) {
        return 0;
    }
    return static_cast<uint8_t>(std::clamp(value / (1.0f + value) * 255.0f, 0.0f, 255.0f));
}

// Aims at the texel's centre: column 0 of 64 gives u = -0.984375, not -1. The result is not unit
// length, and size must not be zero.
Math::Vector3 CubeFaceDirection(uint32_t face, uint32_t column, uint32_t row, uint32_t size)
{
    const FaceBasis& basis = kSkyboxFaces[face % 6];
    const float u = (static_cast<float>(column) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
    const float v = (static_cast<float>(row) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
    return basis.normal + basis.across * u + basis.down * v;
}

CubeFaces ProceduralSkyFaces(const Math::Vector3& top, const Math::Vector3& bottom, const Math::Vector3& horizon)
{
    CubeFaces cube;
    cube.size = kProceduralSize;
    for (uint32_t f = 0; f < 6; ++f) {
        std::vector<uint8_t>& pixels = cube.faces[f];
        pixels.resize(kProceduralSize * kProceduralSize * 4);
        for (uint32_t r = 0; r < kProceduralSize; ++r) {
            for (uint32_t c = 0; c < kProceduralSize; ++c) {
                const Math::Vector3 direction = CubeFaceDirection(f, c, r, kProceduralSize);
                // Maps height to 0 straight down, 0.5 at the horizon and 1 straight up.
                const float t = direction.y / direction.Length() * 0.5f + 0.5f;
                Math::Vector3 colour = horizon;
                // Between 0.45 and 0.55 the horizon colour stays pure. Each blend starts at 0 on
                // the band's edge, so no step shows; t = 0.775 is halfway to top.
                if (t > 0.55f) {
                    colour = MixFaceColour(horizon, top, (t - 0.55f) / 0.45f);
                } else if (t < 0.45f) {
                    colour = MixFaceColour(horizon, bottom, (0.45f - t) / 0.45f);
                }
                uint8_t* pixel = &pixels[(r * kProceduralSize + c) * 4];
                pixel[0] = ColorChannelByte(colour.x);
                pixel[1] = ColorChannelByte(colour.y);
                pixel[2] = ColorChannelByte(colour.z);
                pixel[3] = 255;
            }
        }
    }
    return cube;
}

CubeFaces SolidSkyFaces(const Math::Vector3& colour)
{
    CubeFaces cube;
    cube.size = kSolidSize;
    // Converted once, then copied to each texel of every face.
    const uint8_t pixel[4] = {ColorChannelByte(colour.x), ColorChannelByte(colour.y), ColorChannelByte(colour.z), 255};
    for (std::vector<uint8_t>& face : cube.faces) {
        face.resize(kSolidSize * kSolidSize * 4);
        for (size_t i = 0; i < face.size(); i += 4) {
            std::copy(pixel, pixel + 4, face.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return cube;
}

} // namespace Orvek::Renderer
