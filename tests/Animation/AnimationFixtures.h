#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "ECS/Data/AnimationClip.h"
#include "ECS/Data/Skeleton.h"
#include "Math/Quaternion.h"

// A three-bone chain standing up the Y axis, one unit per bone, and clips that move or bend it.
namespace Orvek::Testing {

inline std::shared_ptr<Animation::Skeleton> MakeChainSkeleton()
{
    auto skeleton = std::make_shared<Animation::Skeleton>();
    skeleton->name = "chain";
    for (int i = 0; i < 3; ++i) {
        Animation::Bone bone;
        bone.name = "bone" + std::to_string(i);
        bone.parentIndex = i - 1;
        bone.bindPosition = i == 0 ? Math::Vector3{} : Math::Vector3{0.0f, 1.0f, 0.0f};
        // Bind pose of bone i sits at (0, i, 0): its inverse moves it back to the origin.
        bone.inverseBindMatrix = Math::Matrix4::Translation({0.0f, -static_cast<float>(i), 0.0f});
        skeleton->bones.push_back(bone);
    }
    return skeleton;
}

/// Moves the root from x = from to x = to over duration seconds; the root's x shows the clip time.
inline Animation::AnimationClip MakeSlideClip(const std::string& name, float duration, float from, float to,
                                              Animation::AnimationPlayMode mode = Animation::AnimationPlayMode::Loop)
{
    Animation::AnimationClip clip;
    clip.name = name;
    clip.duration = duration;
    clip.playMode = mode;
    Animation::AnimationTrack track;
    track.boneName = "bone0";
    track.positionTimes = {0.0f, std::isfinite(duration) && duration > 0.0f ? duration : 1.0f};
    track.positions = {{from, 0.0f, 0.0f}, {to, 0.0f, 0.0f}};
    clip.tracks.push_back(track);
    return clip;
}

/// Bends the middle bone from straight to 90 degrees about Z over one second.
inline Animation::AnimationClip MakeBendClip(const std::string& name, Animation::AnimationPlayMode mode)
{
    Animation::AnimationClip clip;
    clip.name = name;
    clip.duration = 1.0f;
    clip.playMode = mode;
    Animation::AnimationTrack track;
    track.boneName = "bone1";
    track.rotationTimes = {0.0f, 1.0f};
    track.rotations = {Math::Quaternion{}, Math::Quaternion::FromAxisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f)};
    clip.tracks.push_back(track);
    return clip;
}

} // namespace Orvek::Testing
