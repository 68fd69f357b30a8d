#include "Renderer/ComputeShaderFiles.h"

#include <filesystem>
#include <system_error>

#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

namespace {

/// The player's own folder first; then the source tree's, where the missing-shader warnings tell a developer to
/// compile them, for a program run from its root or one or two folders below it.
const char* const kComputeShaderFolders[] = {"shaders/", "Engine/shaders/", "../Engine/shaders/",
                                             "../../Engine/shaders/"};

} // namespace

std::string LoadComputeShader(VulkanShader& shader, const std::string& fileName)
{
    for (const char* folder : kComputeShaderFolders) {
        const std::string path = folder + fileName;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error) && shader.LoadFromFile(path) &&
            shader.GetModule() != VK_NULL_HANDLE) {
            return path;
        }
    }
    return {};
}

} // namespace Orvek::Renderer
