#pragma once

#include <cstdint>

#include "Renderer/GPUDriven/CullingTypes.h"

namespace Orvek::ECS {
struct MaterialComponent;
}

namespace Orvek::Renderer {

/// The object flag word: the material's bits without the cel-shading exclusion, with bit 20 from its flat
/// shading alone (not its dither gradient) or globalFlatShading; no skinning, vegetation or water bits.
int32_t MakeObjectFlags(const ECS::MaterialComponent* material, bool globalFlatShading);

/// The record of one object: the material fields (white defaults without a material), model, and prevModel
/// from previous (null, or a set teleport mark: prevModel is model and teleported 1).
ObjectData MakeObjectData(const ECS::MaterialComponent* material, const Math::Matrix4& model,
                          const Math::Matrix4* previous, bool teleportMark, bool globalFlatShading);

} // namespace Orvek::Renderer
