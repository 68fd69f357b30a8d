#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Renderer {

/// Compiles GLSL to SPIR-V by running glslangValidator (or glslc when that fails) as a child process, in a
/// private temporary folder of its own, so compilations never share files.
class ShaderCompiler {
public:
    /// How long one compiler run may take before it is killed.
    static constexpr uint32_t kTimeoutMs = 60000;

    /// Compiles source for a stage (VkShaderStageFlagBits value) into SPIR-V words. The source is compiled
    /// away from its folder, so its #include files are looked up in includeDirectory (none when empty).
    static bool CompileGLSL(const std::string& source, uint32_t stage, std::vector<uint32_t>& outWords,
                            const std::string& includeDirectory = {});
    /// Reads a SPIR-V file into words; empty, truncated or non-SPIR-V files are refused (logged).
    static bool LoadSPIRV(const std::string& path, std::vector<uint32_t>& outWords);
    /// Runs argv[0] looked up in PATH with the arguments (no shell), output to outputPath when it is not
    /// empty; returns the exit code, -1 when it cannot start, 1 after a time-out kill.
    static int32_t RunProcess(const std::vector<std::string>& argv, const std::string& outputPath = {},
                              uint32_t timeoutMs = kTimeoutMs);

    /// File extension for a stage value: ".vert", ".tesc", ".tese", ".geom", ".frag", ".comp", else ".glsl".
    static const char* GetStageExtension(uint32_t stage);
};

} // namespace Orvek::Renderer
