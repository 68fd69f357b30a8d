#pragma once

#include <cstdint>

namespace Orvek::Renderer {

/// What the layers of a shadow map's depth image hold once it is made; either way they are in
/// DEPTH_STENCIL_READ_ONLY_OPTIMAL, the layout the shading samples them in.
enum class ShadowDepthStart : uint8_t {
    Cleared,   ///< depth 1 everywhere: a layer never rendered reads lit
    Undefined, ///< whatever the memory held: for a map whose layers are all drawn before the shading reads them
};

} // namespace Orvek::Renderer
