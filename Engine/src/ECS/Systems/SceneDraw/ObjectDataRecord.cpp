/*
 * Fills the record of one drawn object with its model matrix, material values, flag word and
 * previous model matrix. MakeObjectData copies the material when there is one, takes the flags
 * from MakeObjectFlags and then settles prevModel. Both functions work from their arguments alone
 * and accept a null material.
 */
#include "ECS/Systems/SceneDraw/ObjectDataRecord.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"

namespace Orvek::Renderer {

int32_t MakeObjectFlags(const ECS::MaterialComponent* material, bool globalFlatShading)
{
    using namespace MaterialFlag;
    int32_t flags = 0;
    if (material != nullptr) {
        // Bit 4 means something else to the vertex shader, and a dither gradient is no flat shading here.
        flags = MakeMaterialFlags(*material) & ~(kExcludeFromCel | kFlatShading);
        if (material->flatShading) {
            flags |= kFlatShading;
        }
    }
    // Reached for a null material too, whose word is then kFlatShading or 0.
    if (globalFlatShading) {
        flags |= kFlatShading;
    }
    return flags;
}

ObjectData MakeObjectData(const ECS::MaterialComponent* material, const Math::Matrix4& model,
                          const Math::Matrix4* previous, bool teleportMark, bool globalFlatShading)
{
    ObjectData record;
    record.model = model;
    if (material != nullptr) {
        record.baseColor[0] = material->baseColor.x;
        record.baseColor[1] = material->baseColor.y;
        record.baseColor[2] = material->baseColor.z;
        record.metallic = material->metallic;
        record.emissiveColor[0] = material->emissiveColor.x;
        record.emissiveColor[1] = material->emissiveColor.y;
        record.emissiveColor[2] = material->emissiveColor.z;
        record.roughness = material->roughness;
        record.emissiveStrength = material->emissiveStrength;
        record.opacity = material->opacity;
        record.alphaCutoff = material->alphaCutoff;
        record.parallaxScale = material->parallaxScale;
    }
    record.flags = MakeObjectFlags(material, globalFlatShading);
    // With no usable earlier matrix, prevModel equals model, so comparing the two yields no
    // movement for this object. The other branch leaves teleported at the record's default.
    if (previous == nullptr || teleportMark) {
        record.prevModel = model;
        record.teleported = 1;
    } else {
        record.prevModel = *previous;
    }
    return record;
}

} // namespace Orvek::Renderer
