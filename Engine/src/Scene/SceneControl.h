#pragma once

#include <string>

namespace Orvek::Scene {

/// The scene list as game code drives it: load a scene by name and ask which one is loaded. Its owner keeps the
/// World, the pack, the project and the load callbacks to itself.
class ISceneControl {
public:
    virtual ~ISceneControl() = default;

    /// Replaces the World's content with the named scene; false (logged) on failure, current scene kept.
    virtual bool LoadScene(const std::string& name) = 0;
    /// The last scene loaded successfully; empty until then.
    virtual const std::string& CurrentScene() const = 0;
};

} // namespace Orvek::Scene
