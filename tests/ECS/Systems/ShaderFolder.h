#pragma once

#include <filesystem>

namespace Orvek::Testing {

/// Makes the build folder (which holds bin/shaders) the working directory while it lives, as the player's
/// folder is when it runs, so that the render code finds its compiled shaders by their relative paths.
class ShaderFolderScope {
public:
    ShaderFolderScope() : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(std::filesystem::path(ORVEK_SHADER_DIR).parent_path().parent_path());
    }
    ~ShaderFolderScope() { std::filesystem::current_path(m_Previous); }
    ShaderFolderScope(const ShaderFolderScope&) = delete;
    ShaderFolderScope& operator=(const ShaderFolderScope&) = delete;

private:
    std::filesystem::path m_Previous;
};

} // namespace Orvek::Testing
