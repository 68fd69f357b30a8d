#pragma once

#include <optional>
#include <string>

#include "Scene/SceneBlocks.h"

/// The "contentWarnings" block of a scene text: none when the text has no such block or it cannot be read
/// whole (bad JSON, flags that are not a number, a warning that is not a string); an empty record when the
/// block is present but not an object.
std::optional<Orvek::Scene::ContentWarnings> ReadSceneContentWarnings(const std::string& sceneText);
