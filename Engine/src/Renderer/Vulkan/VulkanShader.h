#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

namespace Orvek::Renderer {

class VulkanContext;

/// One VkShaderModule made from SPIR-V (memory or file) or from GLSL through ShaderCompiler.
class VulkanShader {
public:
    explicit VulkanShader(VulkanContext* context);
    ~VulkanShader();
    VulkanShader(const VulkanShader&) = delete;
    VulkanShader& operator=(const VulkanShader&) = delete;

    /// Creates the module from SPIR-V bytes; empty, truncated or non-SPIR-V data is refused (logged).
    bool LoadFromSPIRV(const void* code, uint64_t size);
    /// Reads a SPIR-V file and creates the module.
    bool LoadFromFile(const std::string& path);
    /// Compiles GLSL for the stage (a VkShaderStageFlagBits value) and creates the module; #include files
    /// come from includeDirectory.
    bool CompileFromGLSL(const std::string& source, uint32_t stage, const std::string& includeDirectory = {});
    /// Destroys the module; harmless when there is none.
    void Destroy();

    VkShaderModule GetModule() const { return m_Module; }
    uint32_t GetStage() const { return m_Stage; }

    /// Whether bytes can be SPIR-V: a non-zero multiple of 4 holding at least the 5-word header with the magic
    /// number. outReason names the fault when it returns false.
    static bool IsPlausibleSPIRV(const void* code, uint64_t size, const char** outReason);

private:
    VulkanContext* m_Context;
    VkShaderModule m_Module = VK_NULL_HANDLE;
    uint32_t m_Stage = VK_SHADER_STAGE_VERTEX_BIT;
};

} // namespace Orvek::Renderer
