/*
 * Converts material components into the storage-buffer record used for drawing. MakeMaterialRecord
 * copies the values and takes its flag word from MakeMaterialFlags; the default record goes
 * through the same path, so both share one layout. ApplyArtStyleSubsurface overwrites fields of a
 * finished record, so it must run after the record is made.
 */
#include "ECS/Systems/SceneDraw/MaterialRecord.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"

namespace Orvek::Renderer {

namespace {

void CopyVec3(const Math::Vector3& from, float (&to)[3])
{
    to[0] = from.x;
    to[1] = from.y;
    to[2] = from.z;
}

int32_t Bit(bool on, int32_t bit) { return on ? bit : 0; }

} // namespace

int32_t MakeMaterialFlags(const ECS::MaterialComponent& material)
{
    using namespace MaterialFlag;
    // Unsigned because the dither pattern reaches bit 31; the cast on return keeps the bit
    // pattern.
    uint32_t flags = 0;
    flags |= Bit(material.doubleSided, kDoubleSided) | Bit(material.castShadows, kCastShadows) |
             Bit(material.receiveShadows, kReceiveShadows) | Bit(material.excludeFromCelShading, kExcludeFromCel);
    // The alpha mode has only bits 8 and 9 to itself, as bit 10 is kHasHeight.
    flags |= static_cast<uint32_t>(material.alphaMode) << 8;
    flags |= Bit(material.heightTexture >= 0, kHasHeight);
    flags |= Bit(material.uvQuantize, kUVQuantize) | Bit(material.gouraudOnly, kGouraudOnly);
    // The mask keeps the mode in bits 14 and 15, clear of kHasBaseColor at bit 16.
    flags |= (static_cast<uint32_t>(material.shadowDitherMode) & 3u) << 14;
    flags |= Bit(material.baseColorTexture >= 0, kHasBaseColor) | Bit(material.normalTexture >= 0, kHasNormal) |
             Bit(material.metallicRoughnessTexture >= 0, kHasMetallicRoughness) |
             Bit(material.emissiveTexture >= 0, kHasEmissive);
    // A dither gradient sets the flat shading bit even when flat shading itself is off.
    flags |= Bit(material.flatShading || material.ditherGradient, kFlatShading);
    flags |= Bit(material.affineTexturing, kAffineTexturing) | Bit(material.vertexSnapping, kVertexSnapping) |
             Bit(material.stippleTransparency, kStippleTransparency);
    // Bits 24 to 28 hold the resolution in steps of 8: 160 is stored as 20, 100 as 12, and
    // anything below 8 as 0.
    flags |= static_cast<uint32_t>((material.vertexSnapResolution / 8u) & 31u) << 24;
    flags |= static_cast<uint32_t>(material.shadowDitherPattern) << 29;
    return static_cast<int32_t>(flags);
}

MaterialSSBO MakeMaterialRecord(const ECS::MaterialComponent& material)
{
    MaterialSSBO record;
    CopyVec3(material.baseColor, record.matBaseColor);
    record.matMetallic = material.metallic;
    CopyVec3(material.emissiveColor, record.matEmissiveColor);
    record.matRoughness = material.roughness;
    record.matEmissiveStrength = material.emissiveStrength;
    record.matOpacity = material.opacity;
    record.matAlphaCutoff = material.alphaCutoff;
    record.matFlags = MakeMaterialFlags(material);
    record.matTransmission = material.transmission;
    record.matIOR = material.ior;
    record.matThickness = material.thickness;
    record.matSSSIntensity = material.sssIntensity;
    CopyVec3(material.sssColor, record.matSSSColor);
    record.matSSSRadius = material.sssRadius;
    return record;
}

MaterialSSBO MakeDefaultMaterialRecord()
{
    // Fields not set below keep the component's own defaults.
    ECS::MaterialComponent material;
    material.baseColor = {0.8f, 0.8f, 0.8f};
    material.metallic = 0.0f;
    material.roughness = 0.5f;
    return MakeMaterialRecord(material);
}

uint32_t MaterialRecordStride(uint64_t minStorageBufferOffsetAlignment)
{
    // A reported alignment of 0 would otherwise divide by zero below.
    const uint64_t alignment = minStorageBufferOffsetAlignment == 0 ? 16 : minStorageBufferOffsetAlignment;
    const uint64_t size = sizeof(MaterialSSBO);
    // With alignment 64, a size of 100 would give 163 / 64 = 2 steps, so 128.
    return static_cast<uint32_t>((size + alignment - 1) / alignment * alignment);
}

void ApplyArtStyleSubsurface(const ECS::ArtStyleComponent& style, MaterialSSBO& record)
{
    constexpr uint8_t kMaterialExpression = 7;
    // The negated comparison also turns away a NaN intensity, which a plain <= 0 test would let
    // through.
    if (style.style != kMaterialExpression || !(style.matExpr_sssIntensity > 0.0f)) {
        return;
    }
    record.matSSSIntensity = style.matExpr_sssIntensity;
    record.matSSSRadius = style.matExpr_sssRadius;
    CopyVec3(style.matExpr_sssColor, record.matSSSColor);
}

} // namespace Orvek::Renderer
