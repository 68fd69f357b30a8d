#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Build/PackKey.h"

namespace Orvek::Build {

/// Where one pack entry's stored bytes lie, copied from the pack index.
struct PackEntry {
    uint64_t dataOffset = 0;
    uint64_t storedSize = 0;
    uint64_t originalSize = 0;
    uint32_t crc32 = 0;
};

/// The opened game pack: validates "game.orvpak", keeps its index and hands out whole files by virtual path.
/// Holds no file handle between calls; ReadFile reopens the pack each time, so concurrent reads are safe
/// while no Open or Close runs.
class AssetReader {
public:
    /// Resets the reader, then validates the pack at packPath and loads its index; true when usable.
    /// An empty key selects the built-in default key. May be called again, also after a failure.
    bool Open(const std::string& packPath, const std::string& key);

    /// The restored bytes of one entry (paths compared byte for byte); empty on any failure (logged) and for
    /// an empty file.
    std::vector<uint8_t> ReadFile(const std::string& virtualPath) const;
    /// The same read into outBytes, telling an empty entry (true, no bytes) from a failure (false, logged; outBytes
    /// emptied). A buffer kept for a series of reads is reused: its bytes are read over, not cleared first.
    bool ReadFile(const std::string& virtualPath, std::vector<uint8_t>& outBytes) const;

    /// Every entry's virtual path, in no particular order.
    std::vector<std::string> ListFiles() const;

    /// Forgets the index, the pack path and the key.
    void Close();

    /// True when the pack holds an entry of exactly that path.
    bool HasFile(const std::string& virtualPath) const;

    /// Stored bytes as the original file: a copy when the sizes agree; packs never carry compressed entries,
    /// so a size difference is reported and gives an empty result.
    static std::vector<uint8_t> DecompressData(const std::vector<uint8_t>& stored, uint64_t originalSize);

    const std::string& GetPackPath() const { return m_PackPath; }
    std::size_t GetEntryCount() const { return m_Entries.size(); }

private:
    /// ReadFile of a found entry; on failure outBytes may hold anything.
    bool ReadEntry(const std::string& virtualPath, const PackEntry& entry, std::vector<uint8_t>& outBytes) const;

    std::unordered_map<std::string, PackEntry> m_Entries;
    std::string m_PackPath;
    std::string m_Key;
    PackKeyPattern m_KeyPattern; ///< m_Key laid out for restoring, built when the key is chosen
};

} // namespace Orvek::Build
