#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Layout constants of "game.orvpak", shared by the reader and by whatever writes packs.
// All numbers are little-endian; header and footer are plain, index and entry data are XOR-obfuscated.
namespace Orvek::Build::PackFormat {

inline constexpr std::string_view kMagic = "ORVPAK10";
inline constexpr uint16_t kVersion = 1;

inline constexpr std::size_t kHeaderSize = 26; ///< magic 8, reserved 4, version u16, entryCount u32, indexOffset u64
inline constexpr std::size_t kFooterSize = 8;  ///< indexSize u32, indexCrc32 u32
inline constexpr std::size_t kRecordFixedSize =
    32; ///< pathLength u32 + dataOffset, storedSize, originalSize u64 + crc u32

inline constexpr uint32_t kMaxEntryCount = 1000000;
inline constexpr uint32_t kMaxIndexSize = 67108864; ///< 64 MiB
inline constexpr uint32_t kMaxPathLength = 4096;
inline constexpr uint64_t kMaxFileSize = 536870912; ///< 512 MiB per entry

} // namespace Orvek::Build::PackFormat
