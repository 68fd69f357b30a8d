#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Orvek::Renderer {

/// A compiled ray-tracing shader built into the program (checked by spirv-val when it was embedded).
struct EmbeddedShader {
    const char* name;      ///< its source file name, for example "rt_shadows.rgen"
    const uint32_t* words; ///< the SPIR-V
    size_t sizeBytes;
};

/// The embedded shader compiled from fileName; null when there is none.
const EmbeddedShader* FindEmbeddedRTShader(std::string_view fileName);

} // namespace Orvek::Renderer
