#pragma once

// The pose library: named sets of bone rotations an editor keeps beside a rig. Scene files may carry it and the
// scene writer knows its record, but nothing in the player makes one and the loader passes over its key. It is
// kept out of the component list on purpose, so no World stores it and every lookup answers absent.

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
