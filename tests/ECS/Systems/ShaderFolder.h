#pragma once

#include <filesystem>

namespace Orvek::Testing {

/// Makes the folder of the built programs, whose "shaders" folder holds the compiled shaders, the working
/// directory while it lives, as the player's own folder is when it runs, so that the render code finds them there.
class ShaderFolderScope {
public:
    ShaderFolderScope() : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(std::filesystem::path(ORVEK_SHADER_DIR).parent_path());
    }
    ~ShaderFolderScope() { std::filesystem::current_path(m_Previous); }
    ShaderFolderScope(const ShaderFolderScope&) = delete;
    ShaderFolderScope& operator=(const ShaderFolderScope&) = delete;

private:
    std::filesystem::path m_Previous;
};

} // namespace Orvek::Testing
