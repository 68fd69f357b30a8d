/*
 * Checks the split distances and light matrices that ComputeCascades derives from a camera and a
 * light direction. CameraInput produces a valid input, a test changes the fields it cares about,
 * and ComputeCascades fills a CascadeSet. The results are judged by projecting known world points
 * through the light matrices. Points inside a slice must land within -1..1 in x and y and 0..1 in
 * depth. A refused input must leave the earlier contents of the set in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Renderer/RenderCamera.h"
#include "Renderer/ShadowMap.h"
#include "Support/ClipSpace.h"

namespace {

using namespace Orvek;
using Renderer::CascadeInput;
using Renderer::CascadeSet;
using Testing::Project;

// The same near and far values go into the projection matrix and the separate plane fields, so the
// two agree unless a test overrides a field afterwards.
CascadeInput CameraInput(const Math::Vector3& eye, float nearPlane = 0.1f, float farPlane = 200.0f)
{
    Renderer::RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, nearPlane, farPlane);
    // The target is relative to the eye, so each input has the same orientation and differs only
    // by translation. The texel snapping test depends on that.
    camera.SetLookAt(eye, eye + Math::Vector3{0.0f, -0.3f, -1.0f}, {0.0f, 1.0f, 0.0f});
    CascadeInput input;
    input.view = camera.GetViewMatrix();
    input.projection = camera.GetProjectionMatrix();
    input.nearPlane = nearPlane;
    input.farPlane = farPlane;
    input.lightDirection = Math::Vector3{-0.5f, -0.8f, -0.3f}.Normalized();
    return input;
}

TEST(ShadowCascadeTest, SplitsRiseToTheShadowDistanceCappedAtTheFarPlane)
{
    // The last split is the smaller of the two distances: 500 with a far plane at 200 ends at 200.
    struct Case {
        float distance, farPlane, last;
    } cases[] = {{100.0f, 200.0f, 100.0f}, {500.0f, 200.0f, 200.0f}, {50.0f, 50.0f, 50.0f}};
    for (const Case& c : cases) {
        CascadeInput input = CameraInput({0, 5, 0}, 0.1f, c.farPlane);
        input.shadowDistance = c.distance;
        CascadeSet out;
        ASSERT_TRUE(Renderer::ComputeCascades(input, out));
        EXPECT_NEAR(out.splits[3], c.last, c.last * 1e-5f) << c.distance << " / " << c.farPlane;
        for (int i = 1; i < 4; ++i) {
            EXPECT_GT(out.splits[i], out.splits[i - 1]);
        }
        // The lambda 0.75 mix of the logarithmic and uniform splits.
        const float d = c.last, n = 0.1f;
        // For d = 100 the logarithmic split is 0.1 * 1000^0.25 = 0.562 and the uniform one 25.075,
        // so the mix is 0.422 + 6.269 = 6.69. The 0.25 in the exponent and in the inner product is
        // one cascade of four; the 0.25 before the bracket is 1 - lambda.
        EXPECT_NEAR(out.splits[0], 0.75f * n * std::pow(d / n, 0.25f) + 0.25f * (n + 0.25f * (d - n)), 1e-3f);
    }
}

TEST(ShadowCascadeTest, EachCascadeHoldsItsSliceOfTheViewInsideTheMap)
{
    const CascadeInput input = CameraInput({3, 5, 2});
    CascadeSet out;
    ASSERT_TRUE(Renderer::ComputeCascades(input, out));
    Renderer::RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 200.0f);
    const Math::Matrix4 inverseView = input.view.Inverse();
    for (int k = 0; k < 4; ++k) {
        // A point on the view axis in the middle of the slice lands inside the cascade's clip volume.
        const float start = k == 0 ? 0.1f : out.splits[k - 1];
        // The first slice starts at the near plane and each later one where the previous ended.
        const float middle = (start + out.splits[k]) * 0.5f;
        // View space looks down -Z, so a distance ahead becomes a negative z before the inverse
        // view takes it into the world.
        const Math::Vector3 world = Project(inverseView, {0.0f, 0.0f, -middle});
        const Math::Vector3 p = Project(out.lightViewProj[k], world);
        EXPECT_LT(std::fabs(p.x), 1.0f) << k;
        EXPECT_LT(std::fabs(p.y), 1.0f) << k;
        EXPECT_GT(p.z, 0.0f) << k;
        EXPECT_LT(p.z, 1.0f) << k;
        // A point nearer the light maps to a smaller depth: depth runs 0..1 along the light's travel.
        const Math::Vector3 nearer = Project(out.lightViewProj[k], world - input.lightDirection * 2.0f);
        // lightDirection points the way the light travels and has unit length, so subtracting it
        // twice steps two units back towards the light.
        EXPECT_LT(nearer.z, p.z) << k;
    }
}

// Without snapping, a slowly moving camera would shift the map by fractions of a texel and shadow
// edges would shimmer.
TEST(ShadowCascadeTest, SubTexelCameraMovesKeepTheProjectionSnapped)
{
    CascadeInput input = CameraInput({0, 5, 0});
    CascadeSet before;
    ASSERT_TRUE(Renderer::ComputeCascades(input, before));
    // A world point's texel position moves by whole texels only, whatever the camera's small move.
    const Math::Vector3 probe{1.0f, 0.0f, -8.0f};
    for (const float dx : {0.0004f, 0.0011f, 0.0023f}) {
        CascadeInput moved = CameraInput({dx, 5, 0});
        CascadeSet after;
        ASSERT_TRUE(Renderer::ComputeCascades(moved, after));
        // Clip x spans two units over 2048 texels, so one unit is 1024 texels. The half-map offset
        // is left out because it cancels in the difference.
        const float a = Project(before.lightViewProj[0], probe).x * 0.5f * 2048.0f;
        const float b = Project(after.lightViewProj[0], probe).x * 0.5f * 2048.0f;
        const float shift = std::fabs(a - b);
        // Measures the distance to the nearest whole number: shifts of 0 or 1.01 pass, 0.5 fails.
        EXPECT_NEAR(shift, std::round(shift), 0.02f) << dx;
    }
}

TEST(ShadowCascadeTest, StraightDownLightUsesAnotherUpVector)
{
    // Both directions are parallel or almost parallel to the Y axis. A cross product with a Y up
    // vector would have almost no length, and normalising it could fill the matrix with NaN or
    // infinity.
    for (const Math::Vector3 direction : {Math::Vector3{0, -1, 0}, Math::Vector3{0.001f, 1, 0}}) {
        CascadeInput input = CameraInput({0, 5, 0});
        input.lightDirection = direction;
        CascadeSet out;
        ASSERT_TRUE(Renderer::ComputeCascades(input, out));
        for (const float v : out.lightViewProj[2].m) {
            EXPECT_TRUE(std::isfinite(v));
        }
    }
}

TEST(ShadowCascadeTest, BadCamerasKeepTheLastMatrices)
{
    CascadeSet out;
    ASSERT_TRUE(Renderer::ComputeCascades(CameraInput({0, 5, 0}), out));
    // A copy of a good result, taken before the refused calls so that any write to out can be
    // noticed.
    const CascadeSet kept = out;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN rows matter because ordered comparisons with NaN are false: a check written as
    // nearPlane >= farPlane would let them through.
    struct Case {
        float nearPlane, farPlane;
    } cases[] = {{0.0f, 100.0f}, {-1.0f, 100.0f}, {10.0f, 10.0f}, {10.0f, 5.0f}, {nan, 100.0f}, {0.1f, nan}};
    for (const Case& c : cases) {
        CascadeInput input = CameraInput({0, 5, 0});
        input.nearPlane = c.nearPlane;
        input.farPlane = c.farPlane;
        EXPECT_FALSE(Renderer::ComputeCascades(input, out)) << c.nearPlane << " " << c.farPlane;
        EXPECT_TRUE(out.lightViewProj[1] == kept.lightViewProj[1]);
        EXPECT_EQ(out.splits[3], kept.splits[3]);
    }
    CascadeInput none = CameraInput({0, 5, 0});
    // Zero cascades is not an error: the call succeeds and leaves the first matrix as it was.
    none.cascadeCount = 0;
    EXPECT_TRUE(Renderer::ComputeCascades(none, out));
    EXPECT_TRUE(out.lightViewProj[0] == kept.lightViewProj[0]);
}

} // namespace
