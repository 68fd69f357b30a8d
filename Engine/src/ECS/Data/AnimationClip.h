#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Math/MathTypes.h"

namespace Orvek::Animation {

/// What a clip does at its end; other values play on past the end.
enum class AnimationPlayMode : uint8_t { Once = 0, Loop = 1, PingPong = 2, ClampForever = 3 };

/// The keys of one bone; each key list pairs with its time list by index, times ascending.
struct AnimationTrack {
    std::string boneName;
    int32_t boneIndex = -1; ///< the bone the track drives, resolved by name against the skeleton
    std::vector<float> positionTimes;
    std::vector<Math::Vector3> positions;
    std::vector<float> rotationTimes;
    std::vector<Math::Quaternion> rotations;
    std::vector<float> scaleTimes;
    std::vector<Math::Vector3> scales;
};

/// A named moment of a clip; the player reports it when playback passes its time.
struct AnimationEvent {
    float time = 0.0f;
    std::string name;
};

struct AnimationCurve {
    std::string name;
    std::vector<float> times;
    std::vector<float> values;
};

/// One named clip of an animation player's clip table. Times are seconds of clip time.
struct AnimationClip {
    std::string name;
    float duration = 0.0f;        ///< seconds
    float ticksPerSecond = 30.0f; ///< carried, not used by playback
    std::vector<AnimationTrack> tracks;
    AnimationPlayMode playMode = AnimationPlayMode::Loop;
    std::vector<AnimationEvent> events;
    std::vector<AnimationCurve> curves;
};

/// A sampled pose, one entry per skeleton bone in every list.
struct AnimationPose {
    std::vector<Math::Vector3> localPositions;
    std::vector<Math::Quaternion> localRotations;
    std::vector<Math::Vector3> localScales;
    std::vector<Math::Matrix4> modelTransforms;
    std::vector<Math::Matrix4> skinMatrices;
};

/// Where each channel of a clip's tracks found its key pair last time (position, rotation and scale of
/// track k at 3k, 3k + 1, 3k + 2). Only a hint: every lookup checks it before use, so a stale cursor costs
/// one search and never a wrong key.
using KeyCursors = std::vector<uint32_t>;

/// One clip of a one-dimensional blend tree and the parameter value at which it has full weight.
struct BlendTreeNode {
    std::string animationName;
    float threshold = 0.0f;
};

/// Blends two neighbouring clips by one float parameter; nodes are expected in ascending threshold order.
struct BlendTree1D {
    std::string parameterName;
    std::vector<BlendTreeNode> nodes;
    bool enabled = false;
};

} // namespace Orvek::Animation
