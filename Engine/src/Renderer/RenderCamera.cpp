/*
 * Builds view and projection matrices from a camera's pose and lens, caching each behind its own
 * dirty flag. Setters store values and raise a flag, and the matching getter rebuilds on the next
 * call, so several changes cost one rebuild. SetLookAt works the other way round: it writes the
 * view matrix directly and derives the orientation from it. The axis getters read the orientation
 * alone and ignore both caches.
 */
#include "Renderer/RenderCamera.h"

#include <cmath>

namespace Orvek::Renderer {

namespace {
constexpr float kPi = 3.1415927f;

Math::Matrix4 Perspective(float fovDegrees, float aspect, float n, float f)
{
    const float fovRadians = kPi * fovDegrees / 180.0f;
    // Written as a negated conjunction so that a NaN argument, which fails its comparison, is
    // rejected too.
    if (!(fovRadians > 0.0f && fovRadians < kPi && aspect > 0.0f && n > 0.0f && n < f)) {
        return Math::Matrix4::Identity();
    }
    // A field of view of 90 degrees gives t = 1; with aspect 2 the x scale is 0.5 and the y scale
    // -1.
    const float t = std::tan(fovRadians / 2.0f);
    Math::Matrix4 m;
    m(0, 0) = 1.0f / (t * aspect);
    // Vulkan's clip space has y pointing down.
    m(1, 1) = -1.0f / t;
    m(2, 2) = -(f + n) / (f - n);
    // Makes clip w equal to -z, the distance in front of the camera, so the later divide by w
    // shrinks far objects.
    m(3, 2) = -1.0f;
    m(2, 3) = -2.0f * f * n / (f - n);
    m(3, 3) = 0.0f;
    return m;
}

Math::Matrix4 Orthographic(float l, float r, float b, float top, float n, float f)
{
    if (!(l < r && b < top && n < f)) {
        return Math::Matrix4::Identity();
    }
    Math::Matrix4 m;
    m(0, 0) = 2.0f / (r - l);
    m(1, 1) = -2.0f / (top - b);
    // View z = -n maps to n / (f - n) - n / (f - n) = 0, and z = -f maps to 1.
    m(2, 2) = -1.0f / (f - n);
    m(0, 3) = -(r + l) / (r - l);
    // Positive, unlike the x offset, because the y scale is negated: y = top lands on -1 and y = b
    // on 1.
    m(1, 3) = (top + b) / (top - b);
    m(2, 3) = -n / (f - n);
    m(3, 3) = 1.0f;
    return m;
}
} // namespace

void RenderCamera::SetPerspective(float newFov, float newAspect, float newNear, float newFar)
{
    fovDegrees = newFov;
    aspect = newAspect;
    nearPlane = newNear;
    farPlane = newFar;
    isPerspective = true;
    projectionDirty = true;
}

void RenderCamera::SetOrthographic(float left, float right, float bottom, float top, float newNear, float newFar)
{
    orthoLeft = left;
    orthoRight = right;
    orthoBottom = bottom;
    orthoTop = top;
    nearPlane = newNear;
    farPlane = newFar;
    isPerspective = false;
    projectionDirty = true;
}

const Math::Matrix4& RenderCamera::GetProjectionMatrix()
{
    if (projectionDirty) {
        projectionMatrix = isPerspective
                               ? Perspective(fovDegrees, aspect, nearPlane, farPlane)
                               : Orthographic(orthoLeft, orthoRight, orthoBottom, orthoTop, nearPlane, farPlane);
        projectionDirty = false;
    }
    return projectionMatrix;
}

const Math::Matrix4& RenderCamera::GetViewMatrix()
{
    if (viewDirty) {
        const Math::Matrix4 rotation = orientation.ToMatrix();
        viewMatrix = Math::Matrix4();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The inverse of a rotation is its transpose, hence the swapped indices.
                viewMatrix(r, c) = rotation(c, r);
            }
        }
        for (int r = 0; r < 3; ++r) {
            // Needs the rotation block finished above: the offset is the negated position
            // expressed in camera axes, so the camera's own position maps to the origin.
            viewMatrix(r, 3) =
                -(viewMatrix(r, 0) * position.x + viewMatrix(r, 1) * position.y + viewMatrix(r, 2) * position.z);
        }
        viewDirty = false;
    }
    return viewMatrix;
}

Math::Matrix4 RenderCamera::GetViewProjectionMatrix()
{
    const Math::Matrix4 view = GetViewMatrix();
    return GetProjectionMatrix() * view;
}

void RenderCamera::SetLookAt(const Math::Vector3& eye, const Math::Vector3& target, const Math::Vector3& up)
{
    position = eye;
    const Math::Vector3 f = (target - eye).Normalized();
    // up must not be parallel to the view direction, or the cross product is zero and yields no
    // right axis. u needs no normalizing, being the product of two perpendicular unit vectors.
    const Math::Vector3 s = f.Cross(up).Normalized();
    const Math::Vector3 u = s.Cross(f);
    viewMatrix = Math::Matrix4();
    const Math::Vector3 rows[3] = {s, u, -f};
    for (int row = 0; row < 3; ++row) {
        viewMatrix(row, 0) = rows[row].x;
        viewMatrix(row, 1) = rows[row].y;
        viewMatrix(row, 2) = rows[row].z;
    }
    viewMatrix(0, 3) = -s.Dot(eye);
    viewMatrix(1, 3) = -u.Dot(eye);
    viewMatrix(2, 3) = f.Dot(eye);
    // FromMatrix reads the block transposed, so the view's rows s, u, -f give the orientation's columns.
    orientation = Math::Quaternion::FromMatrix(viewMatrix);
    // The matrix already matches the new pose, so the next GetViewMatrix must not rebuild it.
    viewDirty = false;
}

void RenderCamera::SetPosition(const Math::Vector3& newPosition)
{
    position = newPosition;
    viewDirty = true;
}

void RenderCamera::SetOrientation(const Math::Quaternion& newOrientation)
{
    orientation = newOrientation;
    viewDirty = true;
}

Math::Vector3 RenderCamera::GetForward() const
{
    const Math::Matrix4 m = orientation.ToMatrix();
    // The columns of the camera-to-world rotation are the camera's axes in world space; the third
    // points backwards, hence the minus signs.
    return Math::Vector3{-m(0, 2), -m(1, 2), -m(2, 2)}.Normalized();
}

Math::Vector3 RenderCamera::GetRight() const
{
    const Math::Matrix4 m = orientation.ToMatrix();
    return Math::Vector3{m(0, 0), m(1, 0), m(2, 0)}.Normalized();
}

Math::Vector3 RenderCamera::GetUp() const
{
    const Math::Matrix4 m = orientation.ToMatrix();
    return Math::Vector3{m(0, 1), m(1, 1), m(2, 1)}.Normalized();
}

} // namespace Orvek::Renderer
