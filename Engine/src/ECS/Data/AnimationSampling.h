#pragma once

#include <cstddef>
#include <vector>

#include "ECS/Data/AnimationClip.h"

namespace Orvek::Animation {

struct Skeleton;

/// Sizes every list of the pose to boneCount; new entries are the identity transform. Same size: no work.
void ResizePose(AnimationPose& pose, size_t boneCount);

/// Every bone of the pose takes its bind position, rotation and scale. The pose must be sized to the skeleton.
void SetBindPose(const Skeleton& skeleton, AnimationPose& pose);

/// A position or scale channel at time t: (0, 0, 0) when the lists are empty or differ in length.
Math::Vector3 SampleVectorKeys(const std::vector<float>& times, const std::vector<Math::Vector3>& keys, float t);

/// A rotation channel at time t: the identity when the lists are empty or differ in length.
Math::Quaternion SampleRotationKeys(const std::vector<float>& times, const std::vector<Math::Quaternion>& keys,
                                    float t);

/// Tracks whose keys a clip's sampling asks for ahead of the one it samples.
inline constexpr size_t kTracksPrefetchedAhead = 2;

/// Asks for the lines the first tracks' key lookups of the clip's next sampling with these cursors read (none
/// when the cursors are not the clip's).
void PrefetchClipStart(const AnimationClip& clip, const KeyCursors& cursors);

/// The bind pose with the clip's tracks at time t laid over it. The pose must be sized to the skeleton. With
/// cursors (sized here to the clip), each channel starts its key search where the last call found its keys.
void SampleClip(const AnimationClip& clip, float t, const Skeleton& skeleton, AnimationPose& out,
                KeyCursors* cursors = nullptr);

/// out = from blended toward to by weight (positions and scales clamped to [0, 1], rotations slerped).
void BlendPoses(const AnimationPose& from, const AnimationPose& to, float weight, AnimationPose& out);

/// Model-space transforms and skin matrices from the pose's local values, bones in index order. A bone whose
/// parent is not an earlier bone is treated as a root.
void ComputePoseMatrices(const Skeleton& skeleton, AnimationPose& pose);

/// translation x rotation x scale in one matrix.
Math::Matrix4 ComposeTransform(const Math::Vector3& position, const Math::Quaternion& rotation,
                               const Math::Vector3& scale);

} // namespace Orvek::Animation
