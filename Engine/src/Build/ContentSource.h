#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Orvek::Build {

class AssetReader;

/// Where the game's files come from: the opened pack, or loose files below a folder. Relative paths are
/// content paths as stored in game data; in loose mode they never reach outside the folder.
class ContentSource {
public:
    /// Files from an opened pack; the reader is not owned and must outlive the source.
    static ContentSource FromPack(const AssetReader& reader);
    /// Loose files below folder.
    static ContentSource FromFolder(const std::filesystem::path& folder);

    /// The whole file as text; empty when it does not exist, is not a regular file, is too large, cannot be
    /// read, leaves the content folder or has no bytes.
    std::string ReadText(const std::string& relativePath) const;

    /// Every file: the pack's entry paths, or the loose folder's regular files relative to it with forward
    /// slashes (folders that cannot be entered are skipped; a failing walk keeps what it found, logged).
    std::vector<std::string> ListFiles() const;

    bool IsPack() const { return m_Reader != nullptr; }
    const std::filesystem::path& GetFolder() const { return m_Folder; }

private:
    const AssetReader* m_Reader = nullptr;
    std::filesystem::path m_Folder;
};

} // namespace Orvek::Build
