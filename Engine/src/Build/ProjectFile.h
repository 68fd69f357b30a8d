#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Build/SceneEntry.h"

namespace Orvek::Build {

class ContentSource;

/// What the project file "project.orvekproject" gives the player: the scene list and the names of the
/// collision groups it replaces.
struct ProjectFile {
    static constexpr std::size_t kCollisionGroupCount = 32;

    std::vector<Scene::SceneEntry> scenes; ///< in file order
    /// Element i replaces the name of collision layer i; an empty slot leaves the existing name.
    std::array<std::optional<std::string>, kCollisionGroupCount> collisionGroups;
};

/// Parses project-file text into out. On a syntax or type error it logs the reason and returns false;
/// the scenes read before the error stay in out.
bool ParseProjectFile(const std::string& text, ProjectFile& out);

/// The project-file pass: reads "project.orvekproject" from the content source. A missing file is logged
/// (the scene list stays empty) and gives false, like a file that fails to parse.
bool ReadProjectFile(const ContentSource& content, ProjectFile& out);

} // namespace Orvek::Build
