#pragma once

#include <cstdint>
#include <string>

namespace Orvek::Scene {

/// One scene of the project's scene list; scenes are looked up by name and loaded from their path.
struct SceneEntry {
    std::string name;
    std::string path; ///< as stored in the project file (content-relative, may use backslashes)
    int32_t buildIndex = -1;
    bool isStartScene = false;
};

} // namespace Orvek::Scene
