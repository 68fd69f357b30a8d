#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/DynamicLibrary.h"
#include "Support/TempFolder.h"

namespace Orvek::Testing {

/// A game folder holding copies of the test plug-in libraries, and how often a copy's entry points ran. Each
/// copy is held open from the start, so the loader keeps it mapped and its counts add up over every load.
class PluginFolder {
public:
    /// Copies the built library to "plugins/<file>" and returns that relative path.
    std::string Add(const std::string& builtPath, const std::string& file)
    {
        const std::string relative = "plugins/" + file;
        std::filesystem::create_directories(m_Folder / "plugins");
        std::filesystem::copy_file(builtPath, m_Folder / relative, std::filesystem::copy_options::overwrite_existing);
        auto library = std::make_unique<DynamicLibrary>();
        if (library->Open(std::filesystem::canonical(m_Folder / relative).string())) {
            m_Readers.emplace_back(relative, std::move(library));
        }
        return relative;
    }

    /// Create, OnLoad, OnUnload and Destroy counts of the copy at relative; all -1 when it cannot be read.
    std::array<int, 4> Calls(const std::string& relative) const
    {
        for (const auto& [path, library] : m_Readers) {
            const auto read = reinterpret_cast<const int* (*)()>(library->Symbol("OrvekTestPluginCalls"));
            if (path == relative && read != nullptr) {
                const int* calls = read();
                return {calls[0], calls[1], calls[2], calls[3]};
            }
        }
        return {-1, -1, -1, -1};
    }

    const std::filesystem::path& Path() const { return m_Folder.Path(); }

private:
    TempFolder m_Folder;
    std::vector<std::pair<std::string, std::unique_ptr<DynamicLibrary>>> m_Readers; ///< closed before the folder goes
};

} // namespace Orvek::Testing
