#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Orvek::Testing {

/// The temporary files (".tmp") a file replacement left in the folder.
inline std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

} // namespace Orvek::Testing
