#include <gtest/gtest.h>

#include <cmath>

#include "Renderer/PointLightShadowMap.h"
#include "Renderer/SpotLightShadowMap.h"
#include "Support/ClipSpace.h"

namespace {

using namespace Orvek;
using Renderer::PointLightShadowMap;
using Renderer::SpotLightShadowMap;
using Testing::Project;

// Depth a face or spot projection gives a point at view distance d.
float DepthAt(float d, float range) { return range / (range - 0.1f) * (1.0f - 0.1f / d); }

TEST(LocalShadowMatrixTest, PointFacesLandWhereACubeLookupReadsThem)
{
    // Where the cube-map lookup finds a direction on each face, as (face, sc, tc) of the direction r: the
    // rendered face must put r at NDC (sc / |ma|, tc / |ma|), or every shadow lands on the wrong texels.
    const Math::Vector3 light{2.0f, 1.0f, -3.0f};
    const float range = 20.0f;
    struct Case {
        uint32_t face;
        Math::Vector3 r;
        float sc, tc;
    } cases[] = {
        {0, {4.0f, 1.0f, 2.0f}, -2.0f, -1.0f},  // +X: sc = -rz, tc = -ry
        {1, {-4.0f, 1.0f, 2.0f}, 2.0f, -1.0f},  // -X: sc = +rz, tc = -ry
        {2, {1.0f, 4.0f, 2.0f}, 1.0f, 2.0f},    // +Y: sc = +rx, tc = +rz
        {3, {1.0f, -4.0f, 2.0f}, 1.0f, -2.0f},  // -Y: sc = +rx, tc = -rz
        {4, {1.0f, 2.0f, 4.0f}, 1.0f, -2.0f},   // +Z: sc = +rx, tc = -ry
        {5, {1.0f, 2.0f, -4.0f}, -1.0f, -2.0f}, // -Z: sc = -rx, tc = -ry
    };
    for (const Case& c : cases) {
        const Math::Vector3 p = Project(PointLightShadowMap::ComputeFaceMatrix(light, range, c.face), light + c.r);
        EXPECT_NEAR(p.x, c.sc / 4.0f, 1e-5f) << "face " << c.face;
        EXPECT_NEAR(p.y, c.tc / 4.0f, 1e-5f) << "face " << c.face;
        // The depth the main pass compares against comes from the major axis alone.
        EXPECT_NEAR(p.z, DepthAt(4.0f, range), 1e-5f) << "face " << c.face;
    }
    // Depth 0 at the near plane, 1 at the range.
    EXPECT_NEAR(Project(PointLightShadowMap::ComputeFaceMatrix(light, range, 0), light + Math::Vector3{0.1f, 0, 0}).z,
                0.0f, 1e-5f);
    EXPECT_NEAR(Project(PointLightShadowMap::ComputeFaceMatrix(light, range, 0), light + Math::Vector3{range, 0, 0}).z,
                1.0f, 1e-5f);
    // A face past the last counts as +X.
    const Math::Matrix4 seventh = PointLightShadowMap::ComputeFaceMatrix(light, range, 7);
    const Math::Matrix4 first = PointLightShadowMap::ComputeFaceMatrix(light, range, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(seventh.m[i], first.m[i]);
    }
}

TEST(LocalShadowMatrixTest, SpotFrustumSpansTwiceTheOuterAngle)
{
    const Math::Vector3 light{1.0f, 5.0f, 0.0f};
    // 45 degrees: a focal scale of 1, so a point 45 degrees off the axis sits on the frustum's edge.
    const Math::Matrix4 m = SpotLightShadowMap::ComputeLightMatrix(light, {0.0f, 0.0f, -2.0f}, 45.0f, 10.0f);
    EXPECT_NEAR(m(0, 0), 1.0f, 1e-5f);
    const Math::Vector3 centre = Project(m, light + Math::Vector3{0.0f, 0.0f, -4.0f});
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.z, DepthAt(4.0f, 10.0f), 1e-5f);
    EXPECT_NEAR(std::fabs(Project(m, light + Math::Vector3{4.0f, 0.0f, -4.0f}).x), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(Project(m, light + Math::Vector3{0.0f, 4.0f, -4.0f}).y), 1.0f, 1e-5f);

    // Straight down the up vector would be parallel to the axis: +Z takes its place and the matrix stays finite.
    const Math::Matrix4 down = SpotLightShadowMap::ComputeLightMatrix(light, {0.0f, -1.0f, 0.0f}, 30.0f, 10.0f);
    for (float v : down.m) {
        EXPECT_TRUE(std::isfinite(v));
    }
    const Math::Vector3 below = Project(down, light + Math::Vector3{0.0f, -3.0f, 0.0f});
    EXPECT_NEAR(below.x, 0.0f, 1e-5f);
    EXPECT_NEAR(below.y, 0.0f, 1e-5f);
    EXPECT_NEAR(below.z, DepthAt(3.0f, 10.0f), 1e-5f);
    // +Z is the view's up, and the projection flips nothing: a point towards +Z has a positive NDC y.
    EXPECT_GT(Project(down, light + Math::Vector3{0.0f, -3.0f, 1.0f}).y, 0.0f);
}

} // namespace
