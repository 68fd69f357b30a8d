/*
 * Wraps an embedded SPIR-V entry in a shader module that the caller owns; a null context, an
 * unknown name and a failed load all come back as the same null pointer.
 */
#include "Renderer/EmbeddedShaders.h"

#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

std::unique_ptr<VulkanShader> LoadEmbeddedShader(VulkanContext* context, std::string_view fileName,
                                                 const ShaderLookup& lookup)
{
    if (context == nullptr) {
        return nullptr;
    }
    const EmbeddedShader* code = lookup ? lookup(fileName) : FindEmbeddedShader(fileName);
    if (code == nullptr) {
        return nullptr;
    }
    auto shader = std::make_unique<VulkanShader>(context);
    if (!shader->LoadFromSPIRV(code->words, code->sizeBytes)) {
        return nullptr;
    }
    return shader;
}

} // namespace Orvek::Renderer
