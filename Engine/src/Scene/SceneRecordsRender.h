#pragma once

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "Scene/JsonValues.h"

// Records of the light, camera, billboard, reflection probe and post-process volume components.
namespace Orvek::Scene {

/// Readers: a "light" or "camera" record that is not an object raises the JSON library's type error 306.
ECS::LightComponent DeserializeLightComponent(const Json& record);
ECS::CameraComponent DeserializeCameraComponent(const Json& record);
ECS::BillboardComponent DeserializeBillboardComponent(const Json& record);
ECS::ReflectionProbeComponent DeserializeReflectionProbeComponent(const Json& record);
ECS::PostProcessVolumeComponent DeserializePostProcessVolumeComponent(const Json& record);
/// Every keyed field from the record; absent "bloomEnabled", "fxaaEnabled" and "usePointFiltering" give 0.
ECS::PostProcessSettings DeserializePostProcessSettings(const Json& record);

Json SerializeLightComponent(const ECS::LightComponent& light);
Json SerializeCameraComponent(const ECS::CameraComponent& camera);
Json SerializeBillboardComponent(const ECS::BillboardComponent& billboard);
Json SerializeReflectionProbeComponent(const ECS::ReflectionProbeComponent& probe);
Json SerializePostProcessVolumeComponent(const ECS::PostProcessVolumeComponent& volume);
/// The 109 keyed fields of the block; the fields the render settings fill are not written.
Json SerializePostProcessSettings(const ECS::PostProcessSettings& settings);

} // namespace Orvek::Scene
