#pragma once

#include <cstdint>

namespace Orvek::Renderer {

/// Which upscaler an object is, and the render system's choice of one as the scene's render settings store it (a
/// 32-bit number): a value without a name switches the upscaler off.
enum class UpscalerType : uint32_t {
    None = 0,
    FSR2 = 1,
    DLSS = 2,
    XeSS = 3,
};

} // namespace Orvek::Renderer
