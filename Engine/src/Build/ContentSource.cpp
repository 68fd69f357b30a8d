/*
 * Turns a content path into bytes by looking below a folder, in an opened pack, or in both. An
 * empty m_Folder or a null m_Reader switches that place off, and the lookups branch on these two
 * members alone. Reads first bring the path to its normal spelling and then go through ReadLoose
 * or ReadEntry, where Read tries the folder before the pack and ReadPacked ignores the folder once
 * there is a pack. Exists and FindLooseFile answer without reading any bytes.
 */
#include "Build/ContentSource.h"

#include <exception>
#include <system_error>

#include "Assets/ContentPath.h"
#include "Build/AssetReader.h"
#include "Logging/Logger.h"
#include "Platform/RegularFile.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Build {

namespace fs = std::filesystem;

ContentSource ContentSource::FromPack(const AssetReader& reader, const fs::path& folder)
{
    ContentSource source;
    source.m_Reader = &reader;
    source.m_Folder = folder;
    return source;
}

ContentSource ContentSource::FromFolder(const fs::path& folder)
{
    ContentSource source;
    source.m_Folder = folder;
    return source;
}

std::string ContentSource::Normalize(const std::string& contentPath)
{
    std::string normal = Assets::NormalizeContentPath(contentPath);
    if (normal.empty()) {
        ORVEK_LOG_WARN(ASSET, "ContentSource: refusing path outside the content folder: %s", contentPath.c_str());
    }
    return normal;
}

// Needs a normalized path, because operator/ would drop m_Folder if its right side were absolute.
// outFound stays true when something is there but cannot be read, which is how Read knows not to
// go on to the pack.
bool ContentSource::ReadLoose(const std::string& normalPath, std::vector<uint8_t>& outBytes, bool& outFound) const
{
    const FileReadStatus status = ReadRegularFile(m_Folder / Platform::PathFromUtf8(normalPath), outBytes);
    outFound = status != FileReadStatus::NotFound;
    return status == FileReadStatus::Ok;
}

// Dereferences m_Reader, so callers check it for null first.
bool ContentSource::ReadEntry(const std::string& contentPath, const std::string& normalPath,
                              std::vector<uint8_t>& outBytes) const
{
    // An entry stored under another spelling of the path ("a\b.png") is still found under its own.
    const std::string& key = m_Reader->HasFile(contentPath) ? contentPath : normalPath;
    return m_Reader->ReadFile(key, outBytes);
}

bool ContentSource::Read(const std::string& contentPath, std::vector<uint8_t>& outBytes) const
{
    outBytes.clear();
    // Tested before Normalize, so a source without content fails without a path warning.
    if (m_Folder.empty() && m_Reader == nullptr) {
        return false;
    }
    const std::string normal = Normalize(contentPath);
    if (normal.empty()) {
        return false;
    }
    if (!m_Folder.empty()) {
        bool found = false;
        if (ReadLoose(normal, outBytes, found)) {
            return true;
        }
        // Whatever stands at the path on disk is the game's file, also when it cannot be read (logged).
        if (found) {
            return false;
        }
    }
    return m_Reader != nullptr && ReadEntry(contentPath, normal, outBytes);
}

bool ContentSource::Exists(const std::string& contentPath) const
{
    // Calls NormalizeContentPath directly rather than Normalize, so asking about a refused path
    // logs no warning here.
    const std::string normal = Assets::NormalizeContentPath(contentPath);
    if (normal.empty()) {
        return false;
    }
    if (!FindLooseFile(normal).empty()) {
        return true;
    }
    return m_Reader != nullptr && (m_Reader->HasFile(contentPath) || m_Reader->HasFile(normal));
}

fs::path ContentSource::FindLooseFile(const std::string& contentPath) const
{
    const std::string normal = Assets::NormalizeContentPath(contentPath);
    if (m_Folder.empty() || normal.empty()) {
        return {};
    }
    fs::path path = m_Folder / Platform::PathFromUtf8(normal);
    // With an error code the status query does not throw, and any error gives an empty path.
    // symlink_status looks at the link itself, so a link with a missing target still counts as an
    // entry.
    std::error_code error;
    // Any kind of entry counts, as Read takes it (and refuses what is not a regular file).
    if (!fs::exists(fs::symlink_status(path, error)) || error) {
        return {};
    }
    return path;
}

bool ContentSource::ReadPacked(const std::string& contentPath, std::vector<uint8_t>& outBytes) const
{
    outBytes.clear();
    if (m_Folder.empty() && m_Reader == nullptr) {
        return false;
    }
    const std::string normal = Normalize(contentPath);
    if (normal.empty()) {
        return false;
    }
    // A path missing from the pack fails here, with no fallback to the folder.
    if (m_Reader != nullptr) {
        return ReadEntry(contentPath, normal, outBytes);
    }
    bool found = false;
    return ReadLoose(normal, outBytes, found);
}

std::string ContentSource::ReadPackedText(const std::string& contentPath) const
{
    std::vector<uint8_t> bytes;
    ReadPacked(contentPath, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> ContentSource::ListFiles() const
{
    if (m_Reader != nullptr) {
        return m_Reader->ListFiles();
    }
    std::vector<std::string> paths;
    if (m_Folder.empty()) {
        return paths;
    }
    // paths lives outside the try block, so entries gathered before an exception are still
    // returned.
    try {
        const auto options = fs::directory_options::skip_permission_denied;
        for (auto it = fs::recursive_directory_iterator(m_Folder, options); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_regular_file()) {
                // The relative path is computed from the text alone: folder "game" and file
                // "game/maps/a.json" give "maps/a.json".
                paths.push_back(Platform::PathToUtf8(it->path().lexically_relative(m_Folder), true));
            }
        }
    } catch (const std::exception& error) {
        ORVEK_LOG_WARN(PLAYER, "Error scanning loose files: %s", error.what());
    }
    return paths;
}

} // namespace Orvek::Build
