/*
 * Compiles GLSL to SPIR-V by running an external compiler, and loads SPIR-V files from disk.
 * CompileGLSL writes the source to a private temporary folder, tries glslangValidator and then
 * glslc, and reads the result back through LoadSPIRV, which also serves files that are already
 * compiled. The source, the output and the compiler's log share that folder, which disappears when
 * CompileGLSL returns, so everything needed from it is read before then.
 */
#include "Renderer/Vulkan/ShaderCompiler.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Logging/Logger.h"
#include "Platform/ChildProcess.h"
#include "Platform/UniqueFolder.h"
#include "Platform/Utf8Path.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

namespace fs = std::filesystem;

namespace {

/// A folder of our own under the system temporary directory, removed with everything in it.
class PrivateTempFolder {
public:
    // Failure leaves m_Path empty, which IsValid reports and which makes the destructor do
    // nothing.
    PrivateTempFolder()
    {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) {
            return;
        }
        std::string pattern = Platform::PathToUtf8(base / "orvek_shader_XXXXXX");
        // The pattern is read back after the call because it then holds the name of the folder
        // made.
        if (Platform::MakeUniqueFolder(pattern)) {
            m_Path = Platform::PathFromUtf8(pattern);
        }
    }
    ~PrivateTempFolder()
    {
        if (!m_Path.empty()) {
            std::error_code error;
            // The error_code overload keeps a failed removal from throwing out of the destructor;
            // the error is ignored.
            fs::remove_all(m_Path, error);
        }
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    bool IsValid() const { return !m_Path.empty(); }
    const fs::path& GetPath() const { return m_Path; }

private:
    fs::path m_Path;
};

// A file that cannot be opened gives an empty string, which the caller treats as no compiler
// output.
std::string ReadTextFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The numbers are single VkShaderStageFlagBits values, and both compilers infer the stage from the
// extension. A combined mask such as 17 (vertex and fragment) matches no case and gets .glsl.
const char* ShaderCompiler::GetStageExtension(uint32_t stage)
{
    switch (stage) {
    case 1: return ".vert";
    case 2: return ".tesc";
    case 4: return ".tese";
    case 8: return ".geom";
    case 16: return ".frag";
    case 32: return ".comp";
    default: return ".glsl";
    }
}

// Returns 0 only when the process ran to a zero exit code. Not started is -1 and a timeout is 1,
// so the caller can treat every nonzero value as failure.
int32_t ShaderCompiler::RunProcess(const std::vector<std::string>& argv, const std::string& outputPath,
                                   uint32_t timeoutMs)
{
    const Platform::ChildProcessResult result = Platform::RunChildProcess(argv, timeoutMs, outputPath);
    if (!result.started) {
        return -1;
    }
    if (result.timedOut) {
        ORVEK_LOG_ERROR(RENDER, "Shader compile process timed out after %u seconds, terminating", timeoutMs / 1000);
        return 1;
    }
    return result.exitCode;
}

bool ShaderCompiler::CompileGLSL(const std::string& source, uint32_t stage, std::vector<uint32_t>& outWords,
                                 const std::string& includeDirectory)
{
    // Declared first so that it outlives every use of the paths below; each return removes the
    // folder.
    PrivateTempFolder folder;
    if (!folder.IsValid()) {
        ORVEK_LOG_ERROR(RENDER, "ShaderCompiler: Failed to create a temporary folder");
        return false;
    }
    fs::path sourcePath = folder.GetPath() / "orvek_shader_temp";
    // += appends without a separator where / would add a path level: stage 16 gives
    // orvek_shader_temp.frag.
    sourcePath += GetStageExtension(stage);
    const fs::path outputPath = folder.GetPath() / "orvek_shader_temp.spv";
    const fs::path logPath = folder.GetPath() / "compiler_output.txt";
    {
        // The enclosing block closes the stream before a compiler opens the file.
        std::ofstream out(sourcePath, std::ios::trunc);
        if (!out) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create temp shader file: %s", Platform::PathToUtf8(sourcePath).c_str());
            return false;
        }
        out << source;
        // Writes are buffered, so a full disk may only show up at the flush; without this check a
        // truncated source could be compiled.
        if (!out.flush()) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create temp shader file: %s", Platform::PathToUtf8(sourcePath).c_str());
            return false;
        }
    }

    std::vector<std::string> glslang = {"glslangValidator", "-V"};
    std::vector<std::string> glslc = {"glslc"};
    if (!includeDirectory.empty()) {
        // One argument each, never through a shell: the folder's name cannot become an option or a command.
        glslang.push_back("-I" + includeDirectory);
        glslc.push_back("-I" + includeDirectory);
    }
    // Both tools take the same trailing arguments, the input and then -o with the output. -V above
    // makes glslangValidator emit SPIR-V for Vulkan.
    for (auto* argv : {&glslang, &glslc}) {
        argv->insert(argv->end(), {Platform::PathToUtf8(sourcePath), "-o", Platform::PathToUtf8(outputPath)});
    }
    int32_t exitCode = RunProcess(glslang, Platform::PathToUtf8(logPath));
    // Any failure leads to the second compiler, be it a missing tool, a timeout or an error in the
    // shader, so a faulty shader is normally compiled twice before the error is reported.
    if (exitCode != 0) {
        exitCode = RunProcess(glslc, Platform::PathToUtf8(logPath));
    }
    std::error_code error;
    fs::remove(sourcePath, error);
    if (exitCode != 0) {
        ORVEK_LOG_ERROR(RENDER, "GLSL compilation failed (ensure glslangValidator or glslc is in PATH)");
        const std::string output = ReadTextFile(logPath);
        if (!output.empty()) {
            ORVEK_LOG_ERROR(RENDER, "ShaderCompiler: Compiler output: %s", output.c_str());
        }
        return false;
    }
    if (!LoadSPIRV(Platform::PathToUtf8(outputPath), outWords)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to read compiled SPIR-V from: %s", Platform::PathToUtf8(outputPath).c_str());
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "GLSL compiled to SPIR-V (%zu words)", outWords.size());
    return true;
}

bool ShaderCompiler::LoadSPIRV(const std::string& path, std::vector<uint32_t>& outWords)
{
    // Opening at the end lets tellg give the file size; the seek to 0 below goes back before
    // reading.
    std::ifstream file(Platform::PathFromUtf8(path), std::ios::binary | std::ios::ate);
    if (!file) {
        ORVEK_LOG_ERROR(RENDER, "Failed to open SPIR-V file: %s", path.c_str());
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size < 0) {
        ORVEK_LOG_ERROR(RENDER, "Failed to open SPIR-V file: %s", path.c_str());
        return false;
    }
    // SPIR-V is a stream of 32-bit words, so 1024 bytes make 256 words while 1022 bytes cannot be
    // a whole module.
    if (size % 4 != 0) {
        ORVEK_LOG_ERROR(RENDER, "SPIR-V file size must be multiple of 4");
        return false;
    }
    std::vector<uint32_t> words(static_cast<size_t>(size) / 4);
    file.seekg(0);
    // An empty file skips the read and is left to the plausibility check.
    if (size > 0 && !file.read(reinterpret_cast<char*>(words.data()), size)) {
        ORVEK_LOG_ERROR(RENDER, "ShaderCompiler: Failed to read SPIR-V file: %s", path.c_str());
        return false;
    }
    // An empty or cut-off file would otherwise reach the driver as a module of nonsense.
    const char* reason = nullptr;
    if (!VulkanShader::IsPlausibleSPIRV(words.data(), words.size() * 4, &reason)) {
        ORVEK_LOG_ERROR(RENDER, "ShaderCompiler: %s: %s", reason, path.c_str());
        return false;
    }
    // outWords is assigned only after every check has passed, so a failed load leaves the caller's
    // previous words in place.
    outWords = std::move(words);
    return true;
}

} // namespace Orvek::Renderer
