#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvek::Build {

/// One file of a pack. The optional fields override what goes into its index record, so tests can build
/// damaged packs; writeData false leaves its bytes out of the data area.
struct PackWriterEntry {
    std::string path;
    std::vector<uint8_t> data;
    std::optional<uint64_t> dataOffset;
    std::optional<uint64_t> storedSize;
    std::optional<uint64_t> originalSize;
    std::optional<uint32_t> crc32;
    std::optional<uint32_t> pathLength;
    bool writeData = true;
};

/// Writes "game.orvpak" files: header, each entry's obfuscated bytes in order, the obfuscated index, the
/// footer. The public fields override header and footer values (for tests of damaged packs).
class PackWriter {
public:
    /// key: the obfuscation key; by default the one the player opens packs with.
    explicit PackWriter(std::string key);
    PackWriter();

    PackWriterEntry& Add(const std::string& path, std::string_view text);
    PackWriterEntry& Add(const std::string& path, const std::vector<uint8_t>& bytes);
    /// Adds every regular file below folder under its relative path with forward slashes, in path order; false
    /// (the reason logged, and put in error when given) when a file cannot be read.
    bool AddFolder(const std::filesystem::path& folder, std::string* error = nullptr);

    /// The pack's bytes.
    std::vector<uint8_t> Build() const;
    /// Writes Build() to path; false when the file cannot be written.
    bool WriteTo(const std::filesystem::path& path) const;

    std::vector<PackWriterEntry> entries;
    std::string magic = "ORVPAK10";
    uint32_t reserved = 0;
    uint16_t version = 1;
    std::optional<uint32_t> entryCount;
    std::optional<uint64_t> indexOffset;
    std::optional<uint32_t> indexSize;
    std::optional<uint32_t> indexCrc32;
    std::vector<uint8_t> indexTrailer; ///< bytes after the last record, inside the index
    std::string key;
};

/// Where the player reads a pack's build manifest.
inline constexpr std::string_view kPackManifestPath = "_build/manifest.json";

/// The pack of a game folder as the player opens it: every regular file of the folder under its relative path
/// (a "game.orvpak" in it left out), and its "game.manifest" once more as the build manifest. Empty, with the
/// reason logged (and put in error when given), when the folder has no "game.manifest", a file cannot be read, or
/// a path or size is past what the player reads.
std::optional<PackWriter> PackGameFolder(const std::filesystem::path& folder, std::string key,
                                         std::string* error = nullptr);

} // namespace Orvek::Build
