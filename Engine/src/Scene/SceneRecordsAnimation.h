#pragma once

#include "ECS/Components/UnstoredAnimationComponents.h"
#include "Scene/JsonValues.h"

// The written-only "poseLibrary" record; the other animation records ("skeleton", "animator",
// "animationRecorder") are reached through the scene record table.
namespace Orvek::Scene {

Json SerializePoseLibraryComponent(const ECS::PoseLibraryComponent& library);

} // namespace Orvek::Scene
