/*
 * Checks the generated sky cube: face order and orientation, gradient placement and the conversion
 * of colour to bytes. Whole cubes come from ProceduralSkyFaces or SolidSkyFaces and are read as
 * RGBA bytes, while CubeFaceDirection and ToneMappedByte are also tested directly. Faces run +X,
 * -X, +Y, -Y, +Z, -Z, and pixel (0, 0) is the top left of a face.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Renderer/SkyboxFaces.h"

namespace {

using namespace Orvek;
using Renderer::CubeFaces;

// With an even size no pixel sits on the exact centre, so this takes the one just right of and
// below it: for 64 that is (32 * 64 + 32) * 4 = 8320. Alpha is dropped.
std::array<int, 3> CentreOf(const CubeFaces& cube, int face)
{
    const size_t i = (static_cast<size_t>(cube.size / 2) * cube.size + cube.size / 2) * 4;
    const auto& pixels = cube.faces[face];
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

TEST(SkyboxFacesTest, GradientPutsTopAboveHorizonAroundAndBottomBelow)
{
    // The arguments are top, bottom, horizon. Each has a channel of its own, blue, red and green,
    // so one byte tells which colour dominates.
    const CubeFaces cube = Renderer::ProceduralSkyFaces({0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ASSERT_EQ(cube.size, 64u);
    // The pixel next to the exact centre points nearly straight up or down: nearly the pure colour.
    EXPECT_GT(CentreOf(cube, 2)[2], 240) << "+Y shows the top colour";
    EXPECT_LT(CentreOf(cube, 2)[1], 20);
    EXPECT_GT(CentreOf(cube, 3)[0], 240) << "-Y shows the bottom colour";
    for (const int side : {0, 1, 4, 5}) {
        // This pixel lies about 1/64 below the horizon, where a straight linear blend would
        // already show some red. Exact green needs the blend to start more gently.
        EXPECT_EQ(CentreOf(cube, side), (std::array<int, 3>{0, 255, 0})) << "side face " << side;
    }
    // Row 0 of a side face looks up, its last row down.
    const auto& plusX = cube.faces[0];
    EXPECT_GT(plusX[2], plusX[1]) << "top row towards the top colour";
    EXPECT_GT(plusX[(63 * 64) * 4], plusX[(63 * 64) * 4 + 1]) << "bottom row towards the bottom colour";
    EXPECT_EQ(plusX[3], 255);
}

TEST(SkyboxFacesTest, FaceDirectionsFollowTheCubeMapOrder)
{
    struct Case {
        uint32_t face;
        Math::Vector3 centre, topLeft;
    } cases[] = {
        {0, {1, 0, 0}, {1, 1, 1}},    {1, {-1, 0, 0}, {-1, 1, -1}}, {2, {0, 1, 0}, {-1, 1, -1}},
        {3, {0, -1, 0}, {-1, -1, 1}}, {4, {0, 0, 1}, {-1, 1, 1}},   {5, {0, 0, -1}, {1, 1, -1}},
    };
    for (const Case& c : cases) {
        // Pixels (0, 0) and (1, 1) of a 2x2 face lie opposite each other, so their sideways
        // offsets cancel. For +X the sum is (2, 0, 0), which also requires directions that are not
        // normalised.
        const Math::Vector3 centre =
            Renderer::CubeFaceDirection(c.face, 1, 1, 2) + Renderer::CubeFaceDirection(c.face, 0, 0, 2);
        EXPECT_NEAR(centre.x * 0.5f, c.centre.x, 1e-5f) << c.face;
        EXPECT_NEAR(centre.y * 0.5f, c.centre.y, 1e-5f) << c.face;
        EXPECT_NEAR(centre.z * 0.5f, c.centre.z, 1e-5f) << c.face;
        // On so large a face the first pixel's centre is only a millionth from the corner, well
        // within the tolerance.
        const Math::Vector3 corner = Renderer::CubeFaceDirection(c.face, 0, 0, 1000000);
        EXPECT_NEAR(corner.x, c.topLeft.x, 1e-3f) << c.face;
        EXPECT_NEAR(corner.y, c.topLeft.y, 1e-3f) << c.face;
        EXPECT_NEAR(corner.z, c.topLeft.z, 1e-3f) << c.face;
    }
}

TEST(SkyboxFacesTest, ChannelsClampAndToneMap)
{
    const CubeFaces solid = Renderer::SolidSkyFaces({1.5f, -0.2f, 0.5f});
    ASSERT_EQ(solid.size, 4u);
    for (const auto& face : solid.faces) {
        ASSERT_EQ(face.size(), 64u);
        EXPECT_EQ(face[0], 255);
        EXPECT_EQ(face[1], 0);
        // 0.5 * 255 is 127.5 and the fraction is cut off, not rounded up.
        EXPECT_EQ(face[2], 127);
        EXPECT_EQ(face[63], 255);
    }
    const float inf = std::numeric_limits<float>::infinity();
    // The finite values fit x / (1 + x): 1 gives 127.5, cut to 127, and 1000 gives 254.7, cut to
    // 254. Infinity would turn that formula into NaN, so it needs its own answer, as does NaN
    // itself.
    struct Case {
        float value;
        int byte;
    } cases[] = {{1.0f, 127}, {0.0f, 0}, {1000.0f, 254}, {-3.0f, 0}, {std::nanf(""), 0}, {inf, 255}, {-inf, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Renderer::ToneMappedByte(c.value), c.byte) << c.value;
    }
    EXPECT_EQ(Renderer::ColorChannelByte(std::nanf("")), 0);
}

} // namespace
