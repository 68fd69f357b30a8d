/*
 * Solves joint positions and rotations from plain vectors, with no state between calls. The chain
 * solvers return positions, which a caller turns into bone rotations by passing the old and new
 * segment directions to RotationBetween. SolveLookAt builds on LookRotation and needs its previous
 * result passed back as current to move smoothly over several frames.
 */
#include "Animation/IKSolvers.h"

#include <algorithm>
#include <cmath>

namespace Orvek::Animation {

namespace {

constexpr float kPi = 3.14159265358979f;

/// v / |v|, or v itself when it is 1e-4 long or shorter.
Math::Vector3 NormalizedOrSelf(const Math::Vector3& v)
{
    const float length = v.Length();
    return length > 1e-4f ? v * (1.0f / length) : v;
}

} // namespace

Math::Quaternion LookRotation(const Math::Vector3& forward, const Math::Vector3& up)
{
    const Math::Vector3 f = forward.Normalized();
    const Math::Vector3 r = up.Cross(f).Normalized();
    // Recomputing up from f and r makes the three axes perpendicular even when the given up is
    // tilted.
    const Math::Vector3 u = f.Cross(r);
    // The rotation matrix with columns r, u, f, converted by the trace-based branches.
    const float m00 = r.x, m10 = r.y, m20 = r.z;
    const float m01 = u.x, m11 = u.y, m21 = u.z;
    const float m02 = f.x, m12 = f.y, m22 = f.z;
    Math::Quaternion q;
    const float trace = m00 + m11 + m22;
    // Each branch divides by four times a quaternion component that is large enough, which keeps
    // the division accurate. Facing -Z with +Y up gives a diagonal of -1, 1, -1, so the third
    // branch runs with s = 4 and yields (0, 1, 0, 0), a half turn about Y.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Math::Quaternion SolveLookAt(const Math::Vector3& head, const Math::Vector3& target, const Math::Quaternion& current,
                             float maxRotationDegrees, float smoothSpeed, float dt)
{
    const Math::Vector3 d = target - head;
    const float distance = d.Length();
    if (distance < 0.001f) {
        return current;
    }
    Math::Quaternion desired = LookRotation(d * (1.0f / distance), {0.0f, 1.0f, 0.0f});
    // The dot product of two unit quaternions is the cosine of half the angle between them, hence
    // the doubling. The clamp keeps rounding errors inside the domain of acos.
    const float angle = 2.0f * std::acos(std::clamp(current.Dot(desired), -1.0f, 1.0f));
    const float limit = maxRotationDegrees * kPi / 180.0f;
    // With a limit of 45 degrees and a turn of 90, the goal becomes the rotation halfway there.
    if (limit < angle) {
        desired = Math::Slerp(current, desired, limit / angle);
    }
    // The clamp stops a long frame from overshooting the goal; a dt of 0 leaves current as it is.
    return Math::Slerp(current, desired, std::clamp(smoothSpeed * dt, 0.0f, 1.0f));
}

void SolveFABRIK(std::vector<Math::Vector3>& joints, const Math::Vector3& target, int iterations)
{
    const size_t n = joints.size();
    if (n < 2) {
        return;
    }
    // Lengths are measured once, before any joint moves, so errors do not build up over the
    // iterations.
    std::vector<float> lengths(n - 1);
    float total = 0.0f;
    for (size_t i = 0; i + 1 < n; ++i) {
        lengths[i] = (joints[i + 1] - joints[i]).Length();
        total += lengths[i];
    }
    const Math::Vector3 root = joints[0];
    const float reach = (target - root).Length();
    // A target out of reach straightens the chain toward it: two segments of length 1 and a target
    // 3 away put the joints at 1 and 2.
    if (total < reach) {
        const Math::Vector3 dir = (target - root) * (1.0f / reach);
        for (size_t k = 1; k < n; ++k) {
            joints[k] = joints[k - 1] + dir * lengths[k - 1];
        }
        return;
    }
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // The backward pass pins the tip to the target and lets the root drift; the forward pass
        // then puts the root back. Ending on the forward pass keeps the root exact, while the tip
        // may stop slightly short.
        joints[n - 1] = target;
        for (size_t i = n - 1; i-- > 0;) {
            joints[i] = joints[i + 1] + NormalizedOrSelf(joints[i] - joints[i + 1]) * lengths[i];
        }
        joints[0] = root;
        for (size_t i = 0; i + 1 < n; ++i) {
            joints[i + 1] = joints[i] + NormalizedOrSelf(joints[i + 1] - joints[i]) * lengths[i];
        }
    }
}

TwoBoneSolution SolveTwoBoneIK(const Math::Vector3& root, const Math::Vector3& mid, const Math::Vector3& end,
                               const Math::Vector3& target, const Math::Vector3& pole, float weight)
{
    const float l1 = (mid - root).Length();
    const float l2 = (end - mid).Length();
    if (l1 < 1e-4f || l2 < 1e-4f) {
        return {mid, end};
    }
    const Math::Vector3 t = target - root;
    const float tLength = t.Length();
    // Keeps the distance within what a triangle with these two sides can span, just short of fully
    // straight or folded. With both sides 1, a target 5 away is treated as 1.999 away.
    const float d = std::clamp(tLength, std::fabs(l1 - l2) + 0.001f, l1 + l2 - 0.001f);
    const Math::Vector3 dir = d > 1e-4f && tLength > 0.0f ? t * (1.0f / tLength) : Math::Vector3{0.0f, 1.0f, 0.0f};
    // Law of cosines for the angle at the root: sides of 1 and d = 1 give 0.5, so 60 degrees.
    const float cosine = (d * d + l1 * l1 - l2 * l2) / (2.0f * l1 * d);
    const float a = std::acos(std::clamp(cosine, -1.0f, 1.0f));

    Math::Vector3 q = pole - root;
    q = q.Length() > 1e-4f ? q.Normalized() : Math::Vector3{0.0f, 0.0f, 1.0f};
    // Only the part of the pole direction perpendicular to the target line can steer the bend.
    Math::Vector3 bend = q - dir * q.Dot(dir);
    if (bend.Length() > 1e-4f) {
        bend = bend.Normalized();
    } else {
        // The pole lies on the target line, so a perpendicular is built from whichever axis is not
        // nearly parallel to it.
        bend = std::fabs(dir.y) < 0.9f ? dir.Cross({0.0f, 1.0f, 0.0f}) : dir.Cross({1.0f, 0.0f, 0.0f});
        bend = NormalizedOrSelf(bend);
    }
    const Math::Vector3 midTarget = root + (dir * std::cos(a) + bend * std::sin(a)) * l1;
    const Math::Vector3 endTarget = root + dir * d;
    // Positions blend along straight lines, so a partial weight does not keep the segment lengths
    // exactly.
    return {mid + (midTarget - mid) * weight, end + (endTarget - end) * weight};
}

Math::Quaternion RotationBetween(const Math::Vector3& from, const Math::Vector3& to)
{
    if (from.Length() <= 1e-4f || to.Length() <= 1e-4f) {
        return {};
    }
    const Math::Vector3 a = from.Normalized();
    const Math::Vector3 b = to.Normalized();
    const Math::Vector3 axis = a.Cross(b);
    const float axisLength = axis.Length();
    // Opposite directions also end here, because their cross product is zero too and names no
    // axis.
    if (axisLength <= 1e-4f) {
        return {};
    }
    const float angle = std::acos(std::clamp(a.Dot(b), -1.0f, 1.0f));
    const Math::Vector3 n = axis * (1.0f / axisLength);
    const float s = std::sin(angle / 2.0f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f)};
}

} // namespace Orvek::Animation
