#include <gtest/gtest.h>

#include "Math/Vector4.h"
#include "Renderer/RenderCamera.h"

namespace {

using Orvek::Math::Vector3;
using Orvek::Renderer::RenderCamera;

void ExpectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(RenderCameraTest, LookAtOrientsTheCameraAlongItsTarget)
{
    RenderCamera camera;
    ExpectNear(camera.GetForward(), {0, 0, -1});
    camera.SetLookAt({1, 2, 3}, {1, 2, 3 + 5}, {0, 1, 0}); // looking along +Z
    ExpectNear(camera.GetForward(), {0, 0, 1});
    ExpectNear(camera.GetRight(), {-1, 0, 0});
    ExpectNear(camera.GetUp(), {0, 1, 0});

    // The view matrix built from the new orientation matches the one SetLookAt set directly.
    const Orvek::Math::Matrix4 direct = camera.GetViewMatrix();
    camera.SetPosition({1, 2, 3});
    const Orvek::Math::Matrix4 rebuilt = camera.GetViewMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(direct[i], rebuilt[i], 1e-5f) << i;
    }
    const Orvek::Math::Vector4 eyeInView = rebuilt * Orvek::Math::Vector4(1, 2, 3, 1);
    EXPECT_NEAR(eyeInView.x * eyeInView.x + eyeInView.y * eyeInView.y + eyeInView.z * eyeInView.z, 0.0f, 1e-8f);
}

} // namespace
