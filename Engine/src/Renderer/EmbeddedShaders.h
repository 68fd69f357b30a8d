#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace Orvek::Renderer {

class VulkanContext;
class VulkanShader;

/// A compiled shader built into the program (checked by spirv-val when it was embedded).
struct EmbeddedShader {
    const char* name;      ///< its source file name, for example "rt_shadows.rgen"
    const uint32_t* words; ///< the SPIR-V
    size_t sizeBytes;
};

/// The built-in scene shader compiled from fileName (for example "triangle.vert"); null when there is none.
const EmbeddedShader* FindEmbeddedShader(std::string_view fileName);

/// Where a renderer takes its built-in shaders from: FindEmbeddedShader unless a test stands in for it.
using ShaderLookup = std::function<const EmbeddedShader*(std::string_view fileName)>;

/// A module of the built-in shader fileName found through lookup (FindEmbeddedShader when empty); null when
/// there is no such shader or its module cannot be made (logged by VulkanShader).
std::unique_ptr<VulkanShader> LoadEmbeddedShader(VulkanContext* context, std::string_view fileName,
                                                 const ShaderLookup& lookup = {});

} // namespace Orvek::Renderer
