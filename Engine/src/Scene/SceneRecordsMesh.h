#pragma once

#include <cstddef>

#include "Scene/JsonValues.h"

namespace Orvek::ECS {
struct MeshComponent;
struct LODComponent;
struct MaterialComponent;
struct MaterialSlotsComponent;
struct MeshRendererComponent;
} // namespace Orvek::ECS

// Records of geometry and shading: "mesh", "lod", "material", "materialSlots", "meshRenderer".
namespace Orvek::Scene {

inline constexpr std::size_t kMaxMeshVertices = 10000000;
inline constexpr std::size_t kMaxMeshIndices = 10000000;
inline constexpr std::size_t kMaxSubMeshes = 256;
inline constexpr std::size_t kMaxTexturePathBytes = 4096;
inline constexpr std::size_t kMaxMaterialSlots = 64;

/// More than 10,000,000 vertices give the default (empty) mesh with a warning. Indices and sub-mesh ranges
/// that point outside the mesh are refused the same way: such a mesh is never added.
ECS::MeshComponent DeserializeMeshComponent(const Json& record);
/// Reads at most five levels, however large "levelCount" is.
ECS::LODComponent DeserializeLODComponent(const Json& record);
ECS::MaterialComponent DeserializeMaterialComponent(const Json& record);
/// Reads at most the first 64 slots.
ECS::MaterialSlotsComponent DeserializeMaterialSlotsComponent(const Json& record);
ECS::MeshRendererComponent DeserializeMeshRendererComponent(const Json& record);

/// Without geometry only the counts and the sub-mesh table are written.
Json SerializeMeshComponent(const ECS::MeshComponent& mesh, bool includeGeometry);
Json SerializeLODComponent(const ECS::LODComponent& lod);
Json SerializeMaterialComponent(const ECS::MaterialComponent& material);
Json SerializeMaterialSlotsComponent(const ECS::MaterialSlotsComponent& slots);
Json SerializeMeshRendererComponent(const ECS::MeshRendererComponent& renderer);

} // namespace Orvek::Scene
