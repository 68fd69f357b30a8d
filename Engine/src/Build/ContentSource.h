#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Core/IContentReader.h"

namespace Orvek::Build {

class AssetReader;

/// Where the game's files come from: loose files below a folder (the executable's), and in a packed game the
/// opened pack as well. Every game file goes through one of its two reads, which differ only in which copy wins
/// when both the folder and the pack hold a path:
///  - Read (the IContentReader read), for what the engine loads by path (scripts and their includes, textures,
///    SVG images, fonts, and every later loader): the loose file when there is one, else the pack's entry.
///  - ReadPacked, for what the build step puts into the pack (manifest, project file, schemas, scenes): in a
///    packed game only the pack's entry, so stray loose copies never replace the built game's.
/// Paths are content paths as game data stores them; both reads refuse one that is absolute, names a drive, is
/// empty or climbs above the folder, with one WARN naming it, and never open anything outside the folder.
/// Reads only; safe from several threads while the pack is not reopened or closed.
class ContentSource final : public IContentReader {
public:
    /// No content: every read fails (the player's source before the content is chosen and after the pack closes).
    ContentSource() = default;
    /// A packed game: the pack's entries, shadowed by loose files below folder. The reader is not owned and
    /// must outlive the source.
    static ContentSource FromPack(const AssetReader& reader, const std::filesystem::path& folder);
    /// Loose files below folder.
    static ContentSource FromFolder(const std::filesystem::path& folder);

    bool Read(const std::string& contentPath, std::vector<uint8_t>& outBytes) const override;
    bool Exists(const std::string& contentPath) const override;
    std::filesystem::path FindLooseFile(const std::string& contentPath) const override;

    /// A file the build step packs: the pack's entry in a packed game, the loose file otherwise. False and
    /// logged as Read; true with no bytes for an empty file.
    bool ReadPacked(const std::string& contentPath, std::vector<uint8_t>& outBytes) const;
    /// ReadPacked as text; empty for a failed read and for an empty file.
    std::string ReadPackedText(const std::string& contentPath) const;

    /// Every file ReadPacked can reach: the pack's entry paths, or the loose folder's regular files relative to
    /// it with forward slashes (folders that cannot be entered are skipped; a failing walk keeps what it found,
    /// logged).
    std::vector<std::string> ListFiles() const;

    bool IsPack() const { return m_Reader != nullptr; }
    /// The folder of the loose files (the executable's); empty for no content.
    const std::filesystem::path& GetFolder() const { return m_Folder; }

private:
    /// The content path in its one spelling, or empty after the refusal's WARN.
    static std::string Normalize(const std::string& contentPath);
    bool ReadLoose(const std::string& normalPath, std::vector<uint8_t>& outBytes, bool& outFound) const;
    bool ReadEntry(const std::string& contentPath, const std::string& normalPath, std::vector<uint8_t>& outBytes) const;

    const AssetReader* m_Reader = nullptr;
    std::filesystem::path m_Folder;
};

} // namespace Orvek::Build
