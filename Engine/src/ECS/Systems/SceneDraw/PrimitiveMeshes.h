#pragma once

#include <cstdint>

namespace Orvek::ECS {
struct MeshComponent;
struct Terrain2DComponent;
struct TerrainComponent;
struct TilemapComponent;
} // namespace Orvek::ECS

namespace Orvek::Renderer {

/// Replaces mesh's geometry with a UV sphere centred on the origin (counter-clockwise outside faces).
void BuildUVSphere(ECS::MeshComponent& mesh, float radius, uint32_t segments, uint32_t rings);

/// Procedural geometry of the 2D drawables and terrains. Pure: an input they cannot use gives an empty mesh.
/// Flat meshes lie in z = 0 facing +z and wind counter-clockwise seen from +z; terrains seen from +y.
namespace MeshPrimitives {

/// Rewrites every vertex's tangent from the triangles' uv gradients; a vertex without one gets an axis
/// perpendicular to its normal. Handedness is always 1.
void ComputeTangents(ECS::MeshComponent& mesh);
/// A width x height quad whose pivot (0..1 of each side) sits at the origin, textured upright with the given
/// rectangle (vMin at its top edge).
ECS::MeshComponent CreateSpriteQuad(float width, float height, float pivotX, float pivotY, float uMin, float vMin,
                                    float uMax, float vMax, bool flipX, bool flipY);
/// One quad per control-point segment, extruded downwards by the strip's depth.
ECS::MeshComponent CreateTerrain2DMesh(const ECS::Terrain2DComponent& terrain);
/// A grid centred on the origin in x and z with its heights in y; splat weights become vertex colours.
ECS::MeshComponent CreateTerrainMesh(const ECS::TerrainComponent& terrain);
/// One quad per non-empty cell, each tile upright; row 0 at y = 0, rows growing towards +y.
ECS::MeshComponent CreateTilemapMesh(const ECS::TilemapComponent& tilemap);

} // namespace MeshPrimitives

} // namespace Orvek::Renderer
