/*
 * Turns SPIR-V bytes into a Vulkan shader module, whether they come from memory, from a file or
 * from GLSL compiled on the spot. The file and GLSL paths fill a word buffer through
 * ShaderCompiler and end in LoadFromSPIRV, which checks the bytes before Vulkan sees them. The
 * stage is remembered on the GLSL path alone; the other two leave m_Stage as it was.
 */
#include "Renderer/Vulkan/VulkanShader.h"

#include <vector>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/ShaderCompiler.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {
constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr uint64_t kSpirvHeaderWords = 5;
} // namespace

VulkanShader::VulkanShader(VulkanContext* context) : m_Context(context) {}

VulkanShader::~VulkanShader() { Destroy(); }

// The order of the tests matters: the first word is read after the size is known to cover a
// header. A size of 18 fails as no multiple of 4, and 16 fails as shorter than the 20-byte header.
// The magic number is compared in host byte order, so byte-swapped SPIR-V is refused. The data
// must be aligned for uint32_t.
bool VulkanShader::IsPlausibleSPIRV(const void* code, uint64_t size, const char** outReason)
{
    const char* reason = nullptr;
    if (!code || size == 0) {
        reason = "SPIR-V data is empty";
    } else if (size % 4 != 0) {
        reason = "SPIR-V data size must be multiple of 4";
    } else if (size < kSpirvHeaderWords * 4) {
        reason = "SPIR-V data is truncated (shorter than its header)";
    } else if (*static_cast<const uint32_t*>(code) != kSpirvMagic) {
        reason = "SPIR-V data does not start with the SPIR-V magic number";
    }
    // Callers may pass null when they don't want the reason; on success a null reason is written.
    if (outReason) {
        *outReason = reason;
    }
    return reason == nullptr;
}

bool VulkanShader::LoadFromSPIRV(const void* code, uint64_t size)
{
    const char* reason = nullptr;
    if (!IsPlausibleSPIRV(code, size, &reason)) {
        ORVEK_LOG_ERROR(RENDER, "%s", reason);
        return false;
    }
    if (!m_Context || m_Context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "VulkanShader: No device to create the shader module on");
        return false;
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan takes this size in bytes, although pCode points to words.
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t*>(code);
    const VkResult result = vkCreateShaderModule(m_Context->device, &info, nullptr, &m_Module);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create shader module: %d", static_cast<int>(result));
        m_Module = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

bool VulkanShader::LoadFromFile(const std::string& path)
{
    std::vector<uint32_t> words;
    if (!ShaderCompiler::LoadSPIRV(path, words)) {
        return false;
    }
    // Words are turned back into bytes, so a 5-word file passes 20. The buffer may go away on
    // return, as Vulkan doesn't need the code once the module exists.
    return LoadFromSPIRV(words.data(), words.size() * 4);
}

bool VulkanShader::CompileFromGLSL(const std::string& source, uint32_t stage, const std::string& includeDirectory)
{
    // Stored before compiling, so GetStage reports this stage even when the compilation fails.
    m_Stage = stage;
    std::vector<uint32_t> words;
    if (!ShaderCompiler::CompileGLSL(source, stage, words, includeDirectory)) {
        return false;
    }
    return LoadFromSPIRV(words.data(), words.size() * 4);
}

void VulkanShader::Destroy()
{
    if (m_Module != VK_NULL_HANDLE && m_Context && m_Context->device != VK_NULL_HANDLE) {
        vkDestroyShaderModule(m_Context->device, m_Module, nullptr);
    }
    m_Module = VK_NULL_HANDLE;
}

} // namespace Orvek::Renderer
