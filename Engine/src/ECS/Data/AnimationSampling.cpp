#include "ECS/Data/AnimationSampling.h"

#include <algorithm>

#include "ECS/Data/Skeleton.h"

namespace Orvek::Animation {

namespace {

/// Index i of the key pair [i, i + 1] around t and the factor between them; t lies strictly inside the times.
float KeyFactor(const std::vector<float>& times, float t, size_t& index)
{
    const auto upper = std::upper_bound(times.begin(), times.end(), t);
    size_t i = static_cast<size_t>(upper - times.begin());
    i = i > 0 ? i - 1 : 0;
    i = std::min(i, times.size() - 2);
    index = i;
    const float span = times[i + 1] - times[i];
    const float factor = span > 1e-7f ? (t - times[i]) / span : 0.0f;
    return std::clamp(factor, 0.0f, 1.0f);
}

} // namespace

void ResizePose(AnimationPose& pose, size_t boneCount)
{
    if (pose.localPositions.size() == boneCount && pose.localRotations.size() == boneCount &&
        pose.localScales.size() == boneCount && pose.modelTransforms.size() == boneCount &&
        pose.skinMatrices.size() == boneCount) {
        return;
    }
    pose.localPositions.resize(boneCount, Math::Vector3{});
    pose.localRotations.resize(boneCount, Math::Quaternion{});
    pose.localScales.resize(boneCount, Math::Vector3{1.0f, 1.0f, 1.0f});
    pose.modelTransforms.resize(boneCount);
    pose.skinMatrices.resize(boneCount);
}

void SetBindPose(const Skeleton& skeleton, AnimationPose& pose)
{
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        pose.localPositions[i] = skeleton.bones[i].bindPosition;
        pose.localRotations[i] = skeleton.bones[i].bindRotation;
        pose.localScales[i] = skeleton.bones[i].bindScale;
    }
}

Math::Vector3 SampleVectorKeys(const std::vector<float>& times, const std::vector<Math::Vector3>& keys, float t)
{
    if (times.size() != keys.size() || keys.empty()) {
        return {};
    }
    if (keys.size() == 1 || t <= times.front()) {
        return keys.front();
    }
    if (t >= times.back()) {
        return keys.back();
    }
    size_t i = 0;
    const float f = KeyFactor(times, t, i);
    return keys[i] + (keys[i + 1] - keys[i]) * f;
}

Math::Quaternion SampleRotationKeys(const std::vector<float>& times, const std::vector<Math::Quaternion>& keys, float t)
{
    if (times.size() != keys.size() || keys.empty()) {
        return {};
    }
    if (keys.size() == 1 || t <= times.front()) {
        return keys.front();
    }
    if (t >= times.back()) {
        return keys.back();
    }
    size_t i = 0;
    const float f = KeyFactor(times, t, i);
    return Math::Slerp(keys[i], keys[i + 1], f);
}

void SampleClip(const AnimationClip& clip, float t, const Skeleton& skeleton, AnimationPose& out)
{
    SetBindPose(skeleton, out);
    const size_t boneCount = skeleton.bones.size();
    for (const AnimationTrack& track : clip.tracks) {
        if (track.boneIndex < 0 || static_cast<size_t>(track.boneIndex) >= boneCount) {
            continue;
        }
        const auto bone = static_cast<size_t>(track.boneIndex);
        if (!track.positions.empty()) {
            out.localPositions[bone] = SampleVectorKeys(track.positionTimes, track.positions, t);
        }
        if (!track.rotations.empty()) {
            out.localRotations[bone] = SampleRotationKeys(track.rotationTimes, track.rotations, t);
        }
        if (!track.scales.empty()) {
            out.localScales[bone] = SampleVectorKeys(track.scaleTimes, track.scales, t);
        }
    }
}

void BlendPoses(const AnimationPose& from, const AnimationPose& to, float weight, AnimationPose& out)
{
    const size_t count = std::min({from.localPositions.size(), to.localPositions.size(), out.localPositions.size()});
    const float w = std::clamp(weight, 0.0f, 1.0f);
    for (size_t i = 0; i < count; ++i) {
        out.localPositions[i] = from.localPositions[i] + (to.localPositions[i] - from.localPositions[i]) * w;
        out.localScales[i] = from.localScales[i] + (to.localScales[i] - from.localScales[i]) * w;
        out.localRotations[i] = Math::Slerp(from.localRotations[i], to.localRotations[i], weight);
    }
}

Math::Matrix4 ComposeTransform(const Math::Vector3& position, const Math::Quaternion& q, const Math::Vector3& scale)
{
    Math::Matrix4 m = q.ToMatrix();
    for (int r = 0; r < 3; ++r) {
        m[r] *= scale.x;
        m[4 + r] *= scale.y;
        m[8 + r] *= scale.z;
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return m;
}

void ComputePoseMatrices(const Skeleton& skeleton, AnimationPose& pose)
{
    const size_t count = std::min(skeleton.bones.size(), pose.modelTransforms.size());
    for (size_t i = 0; i < count; ++i) {
        const Bone& bone = skeleton.bones[i];
        const Math::Matrix4 local =
            ComposeTransform(pose.localPositions[i], pose.localRotations[i], pose.localScales[i]);
        // Only an earlier bone's transform is ready in this pass; any other parent reads as a root.
        const int32_t parent = bone.parentIndex;
        if (parent >= 0 && static_cast<size_t>(parent) < i) {
            pose.modelTransforms[i] = pose.modelTransforms[static_cast<size_t>(parent)] * local;
        } else {
            pose.modelTransforms[i] = local;
        }
        pose.skinMatrices[i] = pose.modelTransforms[i] * bone.inverseBindMatrix;
    }
}

} // namespace Orvek::Animation
