#pragma once

// Animation records that no scene stores and nothing in the player makes. They are kept out of the component
// list on purpose, so no World stores them and every lookup answers absent.
//
// The pose library: named sets of bone rotations an editor keeps beside a rig. Scene files may carry it and the
// scene writer knows its record, but the loader passes over its key.

#include <string>
#include <vector>

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// One bone's rotation in a pose.
struct BoneOverride {
    std::string boneName;
    Quaternion rotation; ///< the bone's local rotation
    float weight = 0.0f;
};

struct Pose {
    std::string name;
    std::string category;
    std::vector<BoneOverride> overrides;
};

struct PoseLibraryComponent {
    std::vector<Pose> poses;
    std::string activePose; ///< name of a pose, or empty
    float blendWeight = 0.0f;
    float blendSpeed = 0.0f;
};

} // namespace Orvek::ECS

namespace Orvek::Animation {

/// A playhead over a span of time, as the Flash-style frame functions read it.
struct TimelineComponent {
    float duration = 0.0f;    ///< seconds
    float currentTime = 0.0f; ///< seconds
    bool playing = false;
};

} // namespace Orvek::Animation
