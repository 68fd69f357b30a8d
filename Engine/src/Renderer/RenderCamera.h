#pragma once

#include "Math/Matrix4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

namespace Orvek::Renderer {

/// The view the scene is drawn from: a position, a camera-to-world orientation (identity looks along -Z with
/// +Y up) and a perspective or orthographic lens. Matrices are rebuilt lazily by their getters.
class RenderCamera {
public:
    RenderCamera() = default;

    /// Vertical field of view in degrees, width over height, and the two plane distances.
    void SetPerspective(float fovDegrees, float aspect, float nearPlane, float farPlane);
    /// Box bounds in view space; near may be 0 or negative.
    void SetOrthographic(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    /// Perspective maps depth to -1..1, orthographic to 0..1; both flip Y. Invalid lenses give the identity.
    const Math::Matrix4& GetProjectionMatrix();

    /// World-to-camera matrix; recomputed only after the position or orientation changed.
    const Math::Matrix4& GetViewMatrix();
    /// Projection times view (the view applies first).
    Math::Matrix4 GetViewProjectionMatrix();
    /// Places the camera and points it at target; the orientation follows the new view.
    void SetLookAt(const Math::Vector3& eye, const Math::Vector3& target, const Math::Vector3& up);
    void SetPosition(const Math::Vector3& newPosition);
    void SetOrientation(const Math::Quaternion& newOrientation);

    const Math::Vector3& GetPosition() const { return position; }
    const Math::Quaternion& GetOrientation() const { return orientation; }
    /// Unit look direction, right and up axes in world space.
    Math::Vector3 GetForward() const;
    Math::Vector3 GetRight() const;
    Math::Vector3 GetUp() const;

    bool IsPerspective() const { return isPerspective; }
    float GetFov() const { return fovDegrees; }
    float GetAspect() const { return aspect; }
    float GetNearPlane() const { return nearPlane; }
    float GetFarPlane() const { return farPlane; }

private:
    Math::Vector3 position;
    Math::Quaternion orientation;
    bool isPerspective = true;
    float fovDegrees = 45.0f;
    float aspect = 1.7777778f;
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    float orthoLeft = -1.0f;
    float orthoRight = 1.0f;
    float orthoBottom = -1.0f;
    float orthoTop = 1.0f;
    Math::Matrix4 viewMatrix;
    Math::Matrix4 projectionMatrix;
    bool viewDirty = true;
    bool projectionDirty = true;
};

} // namespace Orvek::Renderer
