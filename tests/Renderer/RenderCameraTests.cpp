/*
 * Checks the matrices and axes that RenderCamera hands out after its lens and placement are set.
 * Most tests build a camera, call one or two setters and then read the view or projection matrix
 * back, either element by element or by multiplying a known point through it. The two lens kinds
 * use different depth ranges: perspective maps near to far onto -1..1, orthographic onto 0..1, and
 * both flip Y. Placement tests rely on the camera keeping an orientation from which the view can
 * be rebuilt when only the position is set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Math/Matrix4.h"
#include "Math/Vector4.h"
#include "Renderer/RenderCamera.h"

namespace {

using Orvek::Math::Matrix4;
using Orvek::Math::Vector3;
using Orvek::Math::Vector4;
using Orvek::Renderer::RenderCamera;

// Walks the sixteen elements by flat index. EXPECT_NEAR does not stop the test, so one run reports
// each element that differs.
void ExpectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
    }
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(RenderCameraTest, NewCameraHasIdentityViewAndDefaultPerspective)
{
    RenderCamera camera;
    ExpectNear(camera.GetViewMatrix(), Matrix4::Identity());
    const Matrix4 p = camera.GetProjectionMatrix();
    // Half of the default 45 degree field of view: tan(22.5°) is about 0.4142, so p(1, 1) is about
    // -2.414 and p(0, 0) about 1.358 at 16:9.
    const float t = std::tan(45.0f * 3.1415927f / 180.0f / 2.0f);
    EXPECT_NEAR(p(0, 0), 1.0f / (t * 1.7777778f), 1e-5f);
    EXPECT_NEAR(p(1, 1), -1.0f / t, 1e-5f);
    EXPECT_NEAR(p(2, 2), -(100.0f + 0.1f) / (100.0f - 0.1f), 1e-5f);
    // This element copies -z into w, so dividing by w divides by the distance ahead of the camera.
    EXPECT_FLOAT_EQ(p(3, 2), -1.0f);
    EXPECT_NEAR(p(2, 3), -2.0f * 100.0f * 0.1f / (100.0f - 0.1f), 1e-5f);
    EXPECT_FLOAT_EQ(p(3, 3), 0.0f);
    ExpectNear(camera.GetForward(), {0, 0, -1});
    ExpectNear(camera.GetRight(), {1, 0, 0});
    ExpectNear(camera.GetUp(), {0, 1, 0});
}

TEST(RenderCameraTest, PerspectiveMapsNearAndFarToMinusOneAndOne)
{
    RenderCamera camera;
    camera.SetPerspective(60.0f, 2.0f, 0.5f, 50.0f);
    const Matrix4 p = camera.GetProjectionMatrix();
    // With near 0.5 and far 50 the clip z here is 0.5101 - 1.0101 = -0.5 and w is 0.5, giving -1.
    // At z = -50 both z and w come to 50, giving 1.
    const Vector4 nearPoint = p * Vector4(0.0f, 0.0f, -0.5f, 1.0f);
    const Vector4 farPoint = p * Vector4(0.0f, 0.0f, -50.0f, 1.0f);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
    // +Y in view space goes to -Y in clip space.
    const Vector4 up = p * Vector4(0.0f, 1.0f, -5.0f, 1.0f);
    EXPECT_LT(up.y / up.w, 0.0f);
}

TEST(RenderCameraTest, OrthographicMapsDepthToZeroOneAndFlipsY)
{
    RenderCamera camera;
    camera.SetOrthographic(-4.0f, 4.0f, -2.0f, 2.0f, 0.0f, 10.0f);
    EXPECT_FALSE(camera.IsPerspective());
    const Matrix4 p = camera.GetProjectionMatrix();
    // Opposite corners of the box, one on the near plane and one on the far plane. The results are
    // compared without dividing by w, which an orthographic matrix leaves at 1.
    const Vector4 nearCorner = p * Vector4(4.0f, 2.0f, 0.0f, 1.0f);
    const Vector4 farCorner = p * Vector4(-4.0f, -2.0f, -10.0f, 1.0f);
    EXPECT_NEAR(nearCorner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(nearCorner.y, -1.0f, 1e-6f);
    EXPECT_NEAR(nearCorner.z, 0.0f, 1e-6f);
    EXPECT_NEAR(farCorner.x, -1.0f, 1e-6f);
    EXPECT_NEAR(farCorner.y, 1.0f, 1e-6f);
    EXPECT_NEAR(farCorner.z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p(3, 3), 1.0f);
}

TEST(RenderCameraTest, InvalidLensesGiveTheIdentity)
{
    // The floats are positional: field of view, aspect, near and far for a perspective lens, with
    // e and f unused; left, right, bottom, top, near and far for an orthographic one.
    struct Lens {
        const char* name;
        bool perspective;
        float a, b, c, d, e, f;
    };
    // Each row breaks a single condition and keeps the other values valid, so a failure points at
    // one check.
    const Lens lenses[] = {
        {"fov 0", true, 0.0f, 1.0f, 0.1f, 10.0f, 0, 0},
        {"fov 180", true, 180.0f, 1.0f, 0.1f, 10.0f, 0, 0},
        {"aspect 0", true, 45.0f, 0.0f, 0.1f, 10.0f, 0, 0},
        {"near 0", true, 45.0f, 1.0f, 0.0f, 10.0f, 0, 0},
        {"near equals far", true, 45.0f, 1.0f, 5.0f, 5.0f, 0, 0},
        {"left equals right", false, 1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f},
        {"bottom above top", false, -1.0f, 1.0f, 2.0f, 1.0f, 0.0f, 1.0f},
        {"near beyond far", false, -1.0f, 1.0f, -1.0f, 1.0f, 2.0f, 1.0f},
    };
    for (const Lens& lens : lenses) {
        SCOPED_TRACE(lens.name);
        // A new camera starts with a perspective that is not the identity, so finding the identity
        // below proves that the bad lens replaced it and was not just ignored.
        RenderCamera camera;
        if (lens.perspective) {
            camera.SetPerspective(lens.a, lens.b, lens.c, lens.d);
        } else {
            camera.SetOrthographic(lens.a, lens.b, lens.c, lens.d, lens.e, lens.f);
        }
        ExpectNear(camera.GetProjectionMatrix(), Matrix4::Identity());
    }
}

TEST(RenderCameraTest, LookAtViewSurvivesRecomputationFromPositionAndOrientation)
{
    RenderCamera camera;
    const Vector3 eye{3.0f, 2.0f, 5.0f};
    camera.SetLookAt(eye, {0.0f, 0.5f, -1.0f}, {0.0f, 1.0f, 0.0f});
    const Matrix4 stored = camera.GetViewMatrix();
    // Setting the same position again must not change the view. That holds only if the orientation
    // kept by SetLookAt describes the same rotation as the matrix it produced.
    camera.SetPosition(eye);
    ExpectNear(camera.GetViewMatrix(), stored, 1e-5f);
    // The target lies straight ahead: view space -Z.
    const Vector4 target = stored * Vector4(0.0f, 0.5f, -1.0f, 1.0f);
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    // The eye is sqrt(47.25) from the target, so z should be about -6.87; the sign is what matters
    // here.
    EXPECT_LT(target.z, 0.0f);
}

TEST(RenderCameraTest, YawAndPitchComeBackFromForward)
{
    // The yaws stay within ±pi and the pitches within ±pi/2, the ranges atan2 and asin can return.
    // A yaw of 3.5 would come back as about -2.78 and fail.
    const float yaws[] = {0.0f, 0.7f, -2.0f, 3.0f};
    const float pitches[] = {0.0f, 0.4f, -1.2f};
    for (float yaw : yaws) {
        for (float pitch : pitches) {
            RenderCamera camera;
            // Yaw 0 and pitch 0 give -Z; positive yaw turns towards +X and positive pitch towards
            // +Y. The vector has unit length, which the asin below needs.
            const Vector3 direction{std::cos(pitch) * std::sin(yaw), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
            camera.SetLookAt({1, 2, 3}, Vector3{1, 2, 3} + direction, {0, 1, 0});
            const Vector3 f = camera.GetForward();
            EXPECT_NEAR(std::asin(f.y), pitch, 1e-4f);
            EXPECT_NEAR(std::atan2(f.x, -f.z), yaw, 1e-4f);
        }
    }
}

TEST(RenderCameraTest, LensAndPlacementAreIndependent)
{
    RenderCamera camera;
    camera.SetLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    const Matrix4 view = camera.GetViewMatrix();
    const Matrix4 projection = camera.GetProjectionMatrix();
    camera.SetPerspective(70.0f, 1.0f, 1.0f, 20.0f);
    ExpectNear(camera.GetViewMatrix(), view);
    camera.SetPosition({1, 1, 1});
    const Matrix4 newProjection = camera.GetProjectionMatrix();
    // Makes sure the new lens took effect; otherwise the comparison after the next move would
    // prove nothing.
    EXPECT_FALSE(newProjection == projection);
    camera.SetPosition({4, 4, 4});
    ExpectNear(camera.GetProjectionMatrix(), newProjection);
    // The view is applied first, so it stands on the right of the product.
    ExpectNear(camera.GetViewProjectionMatrix(), camera.GetProjectionMatrix() * camera.GetViewMatrix());
}

TEST(RenderCameraTest, LookAtOrientsTheCameraAlongItsTarget)
{
    RenderCamera camera;
    ExpectNear(camera.GetForward(), {0, 0, -1});
    camera.SetLookAt({1, 2, 3}, {1, 2, 3 + 5}, {0, 1, 0}); // looking along +Z
    ExpectNear(camera.GetForward(), {0, 0, 1});
    // Right is forward cross up: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
    ExpectNear(camera.GetRight(), {-1, 0, 0});
    ExpectNear(camera.GetUp(), {0, 1, 0});

    // The view matrix built from the new orientation matches the one SetLookAt set directly.
    const Matrix4 direct = camera.GetViewMatrix();
    camera.SetPosition({1, 2, 3});
    const Matrix4 rebuilt = camera.GetViewMatrix();
    ExpectNear(direct, rebuilt);
    const Vector4 eyeInView = rebuilt * Vector4(1, 2, 3, 1);
    // The eye must land on the view-space origin. This is a squared length, so 1e-8 allows a
    // distance of 1e-4.
    EXPECT_NEAR(eyeInView.x * eyeInView.x + eyeInView.y * eyeInView.y + eyeInView.z * eyeInView.z, 0.0f, 1e-8f);
}

} // namespace
