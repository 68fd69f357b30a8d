/*
 * Packs a draw's material and camera distance into one integer, so that an ascending integer sort
 * groups draws by blend class, then texture set, then depth. The texture part is derived from
 * pointer values, so it groups equal sets but gives them no meaningful order.
 */
#include "ECS/Systems/SceneDraw/DrawSortKey.h"

#include <algorithm>

#include "ECS/Components/CoreComponents.h"

namespace Orvek::Renderer {

namespace {

uint64_t MixPointer(const void* pointer)
{
    const uint64_t p = reinterpret_cast<uintptr_t>(pointer);
    const uint64_t m = (p ^ (p >> 16)) * 0x45d9f3bull;
    return m ^ (m >> 16);
}

} // namespace

uint64_t MaterialTextureHash(const ECS::MaterialComponent& material)
{
    // Separate multipliers keep the slots apart: under plain XOR, one texture in two slots would
    // cancel out. A null slot contributes 0.
    return MixPointer(material.loadedBaseColorTexture) ^
           MixPointer(material.loadedHeightTexture) * 0x9e3779b97f4a7c15ull ^
           MixPointer(material.loadedNormalTexture) * 0x517cc1b727220a95ull ^
           MixPointer(material.loadedMetallicRoughnessTexture) * 0x6c62272e07bb0142ull ^
           MixPointer(material.loadedEmissiveTexture) * 0x62b821756295c58dull;
}

uint64_t ComputeDrawSortKey(const ECS::MaterialComponent& material, float cameraDistance)
{
    const uint64_t blendClass = material.alphaMode == ECS::AlphaMode::Cutout    ? 1u
                                : material.alphaMode == ECS::AlphaMode::Blended ? 2u
                                                                                : 0u;
    // NaN distances count as 0 rather than reaching an undefined float-to-integer conversion.
    const float normalized = cameraDistance > 0.0f ? std::min(cameraDistance / 10000.0f, 1.0f) : 0.0f;
    // 5000 units gives 0.5 and so 32767; a blended draw turns that into 32768.
    uint64_t depth = static_cast<uint64_t>(normalized * 65535.0f);
    if (blendClass == 2) {
        depth = 65535u - depth;
    }
    // Forty bits shifted by 16 end at bit 55, just below the blend class.
    const uint64_t textureBits = MaterialTextureHash(material) & 0xFFFFFFFFFFull;
    return (blendClass << 56) | (textureBits << 16) | depth;
}

} // namespace Orvek::Renderer
