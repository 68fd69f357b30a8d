#include "Build/ContentSource.h"

#include <exception>

#include "Assets/ContentPath.h"
#include "Build/AssetReader.h"
#include "Logging/Logger.h"
#include "Platform/RegularFile.h"

namespace Orvek::Build {

namespace fs = std::filesystem;

ContentSource ContentSource::FromPack(const AssetReader& reader)
{
    ContentSource source;
    source.m_Reader = &reader;
    return source;
}

ContentSource ContentSource::FromFolder(const fs::path& folder)
{
    ContentSource source;
    source.m_Folder = folder;
    return source;
}

std::string ContentSource::ReadText(const std::string& relativePath) const
{
    if (m_Reader != nullptr) {
        const std::vector<uint8_t> bytes = m_Reader->ReadFile(relativePath);
        return std::string(bytes.begin(), bytes.end());
    }
    const fs::path path = Assets::ResolveContentPath(m_Folder, relativePath);
    if (path.empty()) {
        ORVEK_LOG_WARN(PLAYER, "ContentSource: refusing path outside the content folder: %s", relativePath.c_str());
        return {};
    }
    std::string text;
    if (ReadRegularFile(path, text) != FileReadStatus::Ok) {
        return {};
    }
    return text;
}

std::vector<std::string> ContentSource::ListFiles() const
{
    if (m_Reader != nullptr) {
        return m_Reader->ListFiles();
    }
    std::vector<std::string> paths;
    try {
        const auto options = fs::directory_options::skip_permission_denied;
        for (auto it = fs::recursive_directory_iterator(m_Folder, options); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_regular_file()) {
                paths.push_back(it->path().lexically_relative(m_Folder).generic_string());
            }
        }
    } catch (const std::exception& error) {
        ORVEK_LOG_WARN(PLAYER, "Error scanning loose files: %s", error.what());
    }
    return paths;
}

} // namespace Orvek::Build
