#pragma once

#include <cstdint>

#include "ECS/Systems/SceneDraw/SceneUniforms.h"

namespace Orvek::ECS {
struct ArtStyleComponent;
struct MaterialComponent;
} // namespace Orvek::ECS

namespace Orvek::Renderer {

/// The material flag word of the material record: material bits only (no global settings, skinning,
/// water or vegetation bits); the texture bits follow the slot numbers, not the loaded textures.
int32_t MakeMaterialFlags(const ECS::MaterialComponent& material);

/// The material record of a material, its six texture indices 0xFFFFFFFF.
MaterialSSBO MakeMaterialRecord(const ECS::MaterialComponent& material);

/// The record of a mesh without a material: grey (0.8), not metallic, roughness 0.5.
MaterialSSBO MakeDefaultMaterialRecord();

/// The distance between material records: a record's size rounded up to the device's storage-buffer offset
/// alignment (16 when it reports none), so every record can start a draw's dynamic offset.
uint32_t MaterialRecordStride(uint64_t minStorageBufferOffsetAlignment);

/// The material-expression style (7) with a subsurface intensity above 0 gives the record its three subsurface
/// values; any other style leaves the material's.
void ApplyArtStyleSubsurface(const ECS::ArtStyleComponent& style, MaterialSSBO& record);

/// Flag bits shared by the material record and the push block.
namespace MaterialFlag {
inline constexpr int32_t kDoubleSided = 1 << 0;
inline constexpr int32_t kCastShadows = 1 << 1;
inline constexpr int32_t kReceiveShadows = 1 << 2;
inline constexpr int32_t kSkinned = 1 << 3;
inline constexpr int32_t kExcludeFromCel = 1 << 4; ///< material record only
inline constexpr int32_t kVegetation = 1 << 4;     ///< push block only
inline constexpr int32_t kWater = 1 << 5;
inline constexpr int32_t kWetWater = 1 << 6;
inline constexpr int32_t kShore = 1 << 7;
inline constexpr int32_t kHasHeight = 1 << 10;
inline constexpr int32_t kIceWater = 1 << 11;
inline constexpr int32_t kUVQuantize = 1 << 12;
inline constexpr int32_t kGouraudOnly = 1 << 13;
inline constexpr int32_t kHasBaseColor = 1 << 16;
inline constexpr int32_t kHasNormal = 1 << 17;
inline constexpr int32_t kHasMetallicRoughness = 1 << 18;
inline constexpr int32_t kHasEmissive = 1 << 19;
inline constexpr int32_t kFlatShading = 1 << 20;
inline constexpr int32_t kAffineTexturing = 1 << 21;
inline constexpr int32_t kVertexSnapping = 1 << 22;
inline constexpr int32_t kStippleTransparency = 1 << 23;
} // namespace MaterialFlag

} // namespace Orvek::Renderer
