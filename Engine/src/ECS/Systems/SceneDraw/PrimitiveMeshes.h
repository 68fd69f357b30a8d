#pragma once

#include <cstdint>

namespace Orvek::ECS {
struct MeshComponent;
}

namespace Orvek::Renderer {

/// Replaces mesh's geometry with a UV sphere centred on the origin (counter-clockwise outside faces).
void BuildUVSphere(ECS::MeshComponent& mesh, float radius, uint32_t segments, uint32_t rings);

} // namespace Orvek::Renderer
