/*
 * Checks the search order of LoadComputeShader with a table of folder layouts. For each row the
 * test copies a real compiled shader into the listed folders, loads it by bare file name, and
 * compares the returned path, the shader module and the error log with the row. The copies are
 * removed afterwards, so a row finds just its own files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Renderer/ComputeReadback.h"
#include "Renderer/ComputeShaderFiles.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Orvek::Renderer::LoadComputeShader;
using Orvek::Renderer::VulkanShader;

/// Where a test puts the compiled shader, relative to the working directory, and where it is loaded from.
struct ShaderFolderCase {
    // Shown through SCOPED_TRACE, so a failure names its row.
    const char* name;
    // Each entry ends in a slash, because the file name is appended to it as plain text.
    std::vector<std::string> placed;
    std::string loadedFrom; ///< empty: found nowhere
};

// The fifth row fills two folders at once and so checks their order; the others fill one and check
// whether it is searched at all.
const ShaderFolderCase kShaderFolderCases[] = {
    {"the player's own folder", {"shaders/"}, "shaders/"},
    {"the source tree's from its root", {"Engine/shaders/"}, "Engine/shaders/"},
    {"one folder below the root", {"../Engine/shaders/"}, "../Engine/shaders/"},
    {"two folders below the root", {"../../Engine/shaders/"}, "../../Engine/shaders/"},
    {"the player's folder before the source tree's", {"../Engine/shaders/", "shaders/"}, "shaders/"},
    {"three folders below the root is too deep", {"../../../Engine/shaders/"}, ""},
    {"a build folder's bin is no place of its own", {"bin/shaders/"}, ""},
};

class ComputeShaderFilesTest : public Orvek::Testing::VulkanTest {};

TEST_F(ComputeShaderFilesTest, TheFirstOfTheFourFoldersThatHoldsTheShaderIsTheOneItIsLoadedFrom)
{
    // Three levels below the temporary folder, so that every folder a case names lies inside it.
    Orvek::Testing::TempFolder temp;
    fs::create_directories(temp / "a/b/c");
    // Declared after temp and therefore destroyed first, so the old working directory is back
    // before the temporary folder's object goes.
    Orvek::Testing::CompiledShadersScope inside(temp / "a/b/c");
    for (const ShaderFolderCase& c : kShaderFolderCases) {
        SCOPED_TRACE(c.name);
        for (const std::string& folder : c.placed) {
            // The deepest case, ../../../Engine/shaders/, resolves to temp/Engine/shaders.
            fs::create_directories(folder);
            fs::copy_file(fs::path(ORVEK_SHADER_DIR) / "particle_simulate.comp.spv", folder + "probe.comp.spv");
        }
        Orvek::Testing::LogCapture log;
        VulkanShader shader(Context());
        const std::string path = LoadComputeShader(shader, "probe.comp.spv");
        EXPECT_EQ(path, c.loadedFrom.empty() ? std::string() : c.loadedFrom + "probe.comp.spv");
        // A module must exist exactly when the row expects a path.
        EXPECT_EQ(shader.GetModule() != VK_NULL_HANDLE, !c.loadedFrom.empty());
        EXPECT_EQ(log.Count("[ERROR]"), 0u) << "an absent file is passed over quietly";
        for (const std::string& folder : c.placed) {
            // copy_file throws if its target exists, so a leftover would break a later row. The
            // emptied folders stay, which makes later rows also pass through folders that exist
            // without the file.
            fs::remove(folder + "probe.comp.spv");
        }
    }
}

} // namespace
