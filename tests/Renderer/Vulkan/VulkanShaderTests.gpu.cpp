/*
 * Checks the ways to a Vulkan shader module: GLSL text compiled by an external program, and SPIR-V
 * loaded from a file or from memory. ScopedEnv points TMPDIR and PATH at temporary folders, which
 * decides where the compiler works and which compilers can be found. Failures are judged by the
 * return value, by a module that stays null and by the logged message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Renderer/Vulkan/ShaderCompiler.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;
using Orvek::Testing::LogCapture;
using Orvek::Testing::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVertexSource = R"(#version 450
layout(location = 0) in vec3 inPosition;
void main() { gl_Position = vec4(inPosition, 1.0); }
)";

constexpr const char* kFragmentSource = R"(#version 450
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(1.0, 0.5, 0.25, 1.0); }
)";

/// Points an environment variable elsewhere for one test and puts it back afterwards.
class ScopedEnv {
public:
    // The old value is copied because setenv may invalidate the pointer getenv returned. The name
    // is kept only as a pointer, so it must outlive this object; the tests pass string literals.
    ScopedEnv(const char* name, const std::string& value) : m_Name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_Old = old;
            m_HadOld = true;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_HadOld) {
            setenv(m_Name, m_Old.c_str(), 1);
        } else {
            unsetenv(m_Name);
        }
    }

private:
    const char* m_Name;
    std::string m_Old;
    // Tells a variable that was unset from one set to an empty string, so that the destructor can
    // restore either state exactly.
    bool m_HadOld = false;
};

/// Whether a compiler working folder is left in folder (other files, e.g. a log, may be there).
bool HasCompilerLeftovers(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        // With a start position of 0, rfind can match only at the beginning of the name, so this
        // is a prefix test.
        if (entry.path().filename().string().rfind("orvek_shader", 0) == 0) {
            return true;
        }
    }
    return false;
}

class VulkanShaderTest : public Orvek::Testing::VulkanTest {
protected:
    /// The compiler's working folders go here, so a test can see that none is left behind.
    TempFolder m_Temp;
};

TEST_F(VulkanShaderTest, GlslIsCompiledByTheChildProcessIntoAModule)
{
    ScopedEnv tmp("TMPDIR", m_Temp.Path().string());
    // The stages are Vulkan flag bits: 1 is the vertex stage and 16 the fragment stage.
    for (auto [source, stage] : {std::pair{kVertexSource, 1u}, std::pair{kFragmentSource, 16u}}) {
        VulkanShader shader(Context());
        LogCapture log;
        ASSERT_TRUE(shader.CompileFromGLSL(source, stage)) << stage;
        EXPECT_NE(shader.GetModule(), VK_NULL_HANDLE);
        EXPECT_EQ(shader.GetStage(), stage);
        EXPECT_TRUE(log.Contains("GLSL compiled to SPIR-V ("));
    }
    EXPECT_FALSE(HasCompilerLeftovers(m_Temp.Path()));
}

TEST_F(VulkanShaderTest, BrokenSourceFailsAndLeavesNoFiles)
{
    ScopedEnv tmp("TMPDIR", m_Temp.Path().string());
    VulkanShader shader(Context());
    LogCapture log;
    EXPECT_FALSE(shader.CompileFromGLSL("#version 450\nvoid main() { this is not glsl }\n", 1));
    EXPECT_EQ(shader.GetModule(), VK_NULL_HANDLE);
    EXPECT_TRUE(log.Contains("GLSL compilation failed (ensure glslangValidator or glslc is in PATH)"));
    EXPECT_FALSE(HasCompilerLeftovers(m_Temp.Path()));
}

TEST_F(VulkanShaderTest, GlslcAloneIsEnoughAndNeitherCompilerFails)
{
    ScopedEnv tmp("TMPDIR", m_Temp.Path().string());
    TempFolder bin;
    const char* glslc = "/usr/bin/glslc";
    if (!fs::exists(glslc)) {
        GTEST_SKIP() << "glslc is not installed";
    }
    // The folder holds nothing but this link, so a search along PATH finds glslc and no other
    // compiler.
    fs::create_symlink(glslc, bin.Path() / "glslc");
    {
        ScopedEnv path("PATH", bin.Path().string());
        std::vector<uint32_t> words;
        EXPECT_TRUE(ShaderCompiler::CompileGLSL(kFragmentSource, 16, words));
        // A SPIR-V header alone takes 5 words, so a real module has to be longer.
        EXPECT_GT(words.size(), 5u);
    }
    // The folder is now empty, so neither compiler can be found.
    fs::remove(bin.Path() / "glslc");
    {
        ScopedEnv path("PATH", bin.Path().string());
        std::vector<uint32_t> words;
        LogCapture log;
        EXPECT_FALSE(ShaderCompiler::CompileGLSL(kFragmentSource, 16, words));
        EXPECT_TRUE(log.Contains("GLSL compilation failed (ensure glslangValidator or glslc is in PATH)"));
    }
    EXPECT_FALSE(HasCompilerLeftovers(m_Temp.Path()));
}

TEST_F(VulkanShaderTest, AHangingCompilerIsKilledAtTheTimeOut)
{
    LogCapture log;
    // The process would run for 30 seconds, so the limit ends it and the result is 1. A program
    // that cannot be started gives -1 instead, which keeps the two failures apart.
    EXPECT_EQ(ShaderCompiler::RunProcess({"sleep", "30"}, {}, 200), 1);
    EXPECT_TRUE(log.Contains("Shader compile process timed out after"));
    EXPECT_EQ(ShaderCompiler::RunProcess({"orvek-no-such-compiler"}, {}, 200), -1);
}

TEST_F(VulkanShaderTest, BuiltSpirvFilesLoad)
{
    VulkanShader shader(Context());
    ASSERT_TRUE(shader.LoadFromFile(std::string(ORVEK_SHADER_DIR) + "/solid_color.vert.spv"));
    EXPECT_NE(shader.GetModule(), VK_NULL_HANDLE);
    shader.Destroy();
    EXPECT_EQ(shader.GetModule(), VK_NULL_HANDLE);
}

TEST_F(VulkanShaderTest, EmptyTruncatedOrMissingSpirvNeverReachesTheDriver)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The length is given because the bytes contain zeros; read as a C string they would end after
    // 4.
    const std::string header("\x03\x02\x23\x07\x00\x00\x01\x00", 8);
    // Each row gets past the checks of the rows before it. 10 bytes are not a multiple of 4. 8
    // bytes are, but fall short of the 20-byte header. The text is 32 bytes long, so only its
    // first word can give it away.
    const Case cases[] = {
        {"empty.spv", "", "SPIR-V data is empty"},
        {"ten.spv", std::string(10, 'x'), "SPIR-V file size must be multiple of 4"},
        {"cut.spv", header, "SPIR-V data is truncated"},
        {"text.spv", "this is not SPIR-V, it is text..", "SPIR-V data does not start with the SPIR-V magic number"},
    };
    for (const Case& c : cases) {
        const fs::path path = m_Temp.WriteFile(c.name, c.bytes);
        VulkanShader shader(Context());
        LogCapture log;
        EXPECT_FALSE(shader.LoadFromFile(path.string())) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        EXPECT_EQ(shader.GetModule(), VK_NULL_HANDLE) << c.name;
    }
    VulkanShader shader(Context());
    LogCapture log;
    const std::string missing = (m_Temp.Path() / "missing.spv").string();
    EXPECT_FALSE(shader.LoadFromFile(missing));
    EXPECT_TRUE(log.Contains("Failed to open SPIR-V file: " + missing));
    // Loading from memory checks the size itself, and its message says data where the file loader
    // says file.
    const uint8_t blob[10] = {0x03, 0x02, 0x23, 0x07};
    EXPECT_FALSE(shader.LoadFromSPIRV(blob, sizeof(blob)));
    EXPECT_TRUE(log.Contains("SPIR-V data size must be multiple of 4"));
}

} // namespace
