#pragma once

#include <cstdint>

#include "ECS/Systems/SceneDraw/SceneUniforms.h"

namespace Orvek::ECS {
struct MaterialComponent;
struct ElementalSurfaceComponent;
} // namespace Orvek::ECS

namespace Orvek::Renderer {

/// The retro-geometry render settings OR-ed into every draw's flag word after the material's bits.
struct GlobalDrawFlags {
    bool flatShading = false;
    bool affineTexturing = false;
    bool vertexSnapping = false;
    bool stippleTransparency = false;
    bool uvQuantize = false;
    bool gouraudOnly = false;
    uint8_t vertexSnapResolution = 0; ///< replaces the material's while global snapping is on and it is not 0

    bool operator==(const GlobalDrawFlags&) const = default;
};

/// The push block of one mesh draw from its material (null: the grey default) and elemental surface (may
/// be null): material values, flag word with the global bits, surface effect code. The model matrix, the
/// texture-availability bit 16, skinning, vegetation and water bits are the caller's.
PushConstants BuildMaterialPushConstants(const ECS::MaterialComponent* material,
                                         const ECS::ElementalSurfaceComponent* elemental,
                                         const GlobalDrawFlags& globals);

/// A 0..1 colour packed as 10-bit R (bits 20-29), G (10-19) and B (0-9), as the bit pattern of a float.
float PackColor10(float r, float g, float b);

} // namespace Orvek::Renderer
