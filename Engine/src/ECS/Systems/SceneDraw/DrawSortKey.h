#pragma once

#include <cstdint>

namespace Orvek::ECS {
struct MaterialComponent;
}

namespace Orvek::Renderer {

/// Hash of the five texture pointers that decide a material's texture set (the matcap is not part of it).
uint64_t MaterialTextureHash(const ECS::MaterialComponent& material);

/// The 64-bit draw order key: blend class in the top byte, 40 bits of the texture hash, then depth
/// (distance over 10000 units scaled to 16 bits; far to near for blended draws). Opaque draws sort first.
uint64_t ComputeDrawSortKey(const ECS::MaterialComponent& material, float cameraDistance);

} // namespace Orvek::Renderer
