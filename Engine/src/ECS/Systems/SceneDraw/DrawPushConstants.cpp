/*
 * Packs a material, its elemental surface state and the global draw flags into one set of push
 * constants. Three surface parameters serve several effects: an offset of 100 to 400 in
 * surfaceParam1 tells which one they carry, and otherwise they hold reflectivity, Fresnel power
 * and rim light. Dither transparency wins over dither gradient, which wins over elemental state,
 * then surface noise.
 */
#include "ECS/Systems/SceneDraw/DrawPushConstants.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"

namespace Orvek::Renderer {

// Each channel is clamped and cut to 0..1023, then r, g and b take bits 20-29, 10-19 and 0-9. For
// (1, 0.5, 0) that gives 1023, 511 and 0, or 0x3FF7FC00. The float only carries the bits; its
// numeric value has no meaning.
float PackColor10(float r, float g, float b)
{
    auto channel = [](float value) { return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 1023.0f) & 1023u; };
    const uint32_t bits = (channel(r) << 20) | (channel(g) << 10) | channel(b);
    return std::bit_cast<float>(bits);
}

PushConstants BuildMaterialPushConstants(const ECS::MaterialComponent* material,
                                         const ECS::ElementalSurfaceComponent* elemental,
                                         const GlobalDrawFlags& globals)
{
    using namespace MaterialFlag;
    PushConstants push;
    uint32_t flags = 0;
    // Without a material the push constants keep their defaults, elemental is ignored and only the
    // global flags apply.
    if (material != nullptr) {
        const ECS::MaterialComponent& m = *material;
        push.baseColor[0] = m.baseColor.x;
        push.baseColor[1] = m.baseColor.y;
        push.baseColor[2] = m.baseColor.z;
        push.metallic = m.metallic;
        push.emissiveColor[0] = m.emissiveColor.x;
        push.emissiveColor[1] = m.emissiveColor.y;
        push.emissiveColor[2] = m.emissiveColor.z;
        push.roughness = m.roughness;
        push.emissiveStrength = m.emissiveStrength;
        push.opacity = m.opacity;
        push.alphaCutoff = m.alphaCutoff;
        push.parallaxScale = m.parallaxScale;
        // Bit 16 here means "a base colour texture is available", which only the caller knows.
        flags = static_cast<uint32_t>(MakeMaterialFlags(m)) & ~static_cast<uint32_t>(kExcludeFromCel | kHasBaseColor);

        push.surfaceParam1 = m.reflectivity;
        push.surfaceParam2 = m.fresnelPower;
        push.surfaceParam3 = m.rimLightStrength;
        if (m.ditherGradient) {
            // 4 bands with pattern 2 give 104.2.
            push.surfaceParam1 = 100.0f + m.ditherGradientBands + 0.1f * static_cast<uint8_t>(m.ditherGradientPattern);
        }
        if (m.ditherTransparency) {
            push.surfaceParam1 = 200.0f + static_cast<uint8_t>(m.ditherTransPattern);
            push.surfaceParam2 = m.ditherTransOpacity;
            push.surfaceParam3 =
                PackColor10(m.ditherTransBlendColor.x, m.ditherTransBlendColor.y, m.ditherTransBlendColor.z);
        }
        if (!m.ditherGradient && !m.ditherTransparency) {
            bool elementalActive = false;
            if (elemental != nullptr) {
                const float a = elemental->charring, b = elemental->wetness, c = elemental->snow, d = elemental->frost;
                if (a > 0.01f || b > 0.01f || c > 0.01f || d > 0.01f) {
                    push.surfaceParam1 = 300.0f + a;
                    // Snow goes into the whole part and wetness into the fraction: snow 0.5 and
                    // wetness 0.25 give 128.25.
                    push.surfaceParam2 = std::floor(c * 256.0f) + b;
                    push.surfaceParam3 = d;
                    elementalActive = true;
                }
            }
            if (!elementalActive && m.surfaceNoiseScale > 0.0f && push.surfaceParam1 < 100.0f) {
                push.surfaceParam1 = 400.0f + m.surfaceNoiseScale;
                push.surfaceParam2 = m.surfaceNoiseStrength;
            }
        }
    }

    // Globals can only add flags, never clear one the material set.
    flags |= (globals.flatShading ? kFlatShading : 0) | (globals.affineTexturing ? kAffineTexturing : 0) |
             (globals.vertexSnapping ? kVertexSnapping : 0) | (globals.stippleTransparency ? kStippleTransparency : 0) |
             (globals.uvQuantize ? kUVQuantize : 0) | (globals.gouraudOnly ? kGouraudOnly : 0);
    if (globals.vertexSnapping && globals.vertexSnapResolution != 0) {
        // Bits 24-28 hold the resolution in steps of 8, so 160 is stored as 20; they are cleared
        // first so that earlier bits do not mix in.
        flags = (flags & ~(31u << 24)) | ((static_cast<uint32_t>(globals.vertexSnapResolution / 8u) & 31u) << 24);
    }
    push.flags = static_cast<int32_t>(flags);
    return push;
}

} // namespace Orvek::Renderer
