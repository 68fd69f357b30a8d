#pragma once

#include "Scene/JsonValues.h"

namespace Orvek::ECS {
struct TransformComponent;
struct NameComponent;
struct TagComponent;
struct LayerComponent;
struct NotesComponent;
} // namespace Orvek::ECS

// Records of the core components: "transform", "name", "tag", "layer", "notes" (the hierarchy key
// "parent" is read and written by the loader's table entry itself).
namespace Orvek::Scene {

inline constexpr std::size_t kMaxNotesBytes = 1048576;

ECS::TransformComponent DeserializeTransformComponent(const Json& record);
ECS::NameComponent DeserializeNameComponent(const Json& record);
/// Notes longer than 1 MiB are cut on a character boundary.
ECS::NotesComponent DeserializeNotesComponent(const Json& record);
ECS::TagComponent DeserializeTagComponent(const Json& record);
ECS::LayerComponent DeserializeLayerComponent(const Json& record);

/// "position", "rotation", "scale"; "visible": false only for a hidden entity.
Json SerializeTransformComponent(const ECS::TransformComponent& transform);
Json SerializeNameComponent(const ECS::NameComponent& name);
Json SerializeNotesComponent(const ECS::NotesComponent& notes);
Json SerializeTagComponent(const ECS::TagComponent& tags);
Json SerializeLayerComponent(const ECS::LayerComponent& layer);

} // namespace Orvek::Scene
