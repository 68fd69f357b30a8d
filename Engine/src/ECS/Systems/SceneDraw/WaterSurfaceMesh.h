#pragma once

namespace Orvek::ECS {
struct MaterialComponent;
struct MeshComponent;
struct WaterVolumeComponent;
} // namespace Orvek::ECS

namespace Orvek::Renderer {

/// Vertices per side of a water volume's surface grid.
inline constexpr unsigned kWaterGridSide = 21;

/// The flat surface grid of a water volume in its entity's space (y = 0, centred on the origin), its vertex
/// colour carrying the edge fade in green. Empty when the half extents in x or z are not positive and finite.
ECS::MeshComponent BuildWaterVolumeSurface(const ECS::WaterVolumeComponent& volume);
/// The double-sided, shadowless material of a water volume, shaded by its water type.
ECS::MaterialComponent BuildWaterVolumeMaterial(const ECS::WaterVolumeComponent& volume);

} // namespace Orvek::Renderer
