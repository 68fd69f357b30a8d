/*
 * Opens a game pack and hands out its files by virtual path, checking sizes and CRCs on the way.
 * Open works from the outside in: header, footer, index, then the single records, which end up in
 * a map of offsets and sizes. A read looks its path up in that map, opens the pack anew, restores
 * the bytes with the key pattern Open prepared and compares their CRC with the record's. Reads
 * change no member, so they depend only on what the last Open or Close left behind. Data offsets
 * are checked once in Open; reads consult the file size again only when bytes are missing.
 */
#include "Build/AssetReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "Build/Crc32.h"
#include "Build/PackFormat.h"
#include "Build/PackKey.h"
#include "Logging/Logger.h"
#include "Platform/RangeReadInOneCall.h"
#include "Platform/ReadOnlyFile.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Build {

namespace {

using ULL = unsigned long long;

/// An entry is read in blocks of about this size, each restored before the next is read: small enough to stay
/// in the second-level cache for its restoring, large enough that the read calls (costly on a virtual machine)
/// are few.
constexpr std::size_t kReadBlock = 512 * 1024;

/// Little-endian field reader over a byte block that never reads past its end.
class ByteCursor {
public:
    // Keeps only the pointer, so the block must outlive the cursor and stay where it is in memory.
    ByteCursor(const uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    // m_Position never passes m_Size, because every advance is checked or clamped first; the
    // unsigned subtraction therefore cannot wrap.
    std::size_t Remaining() const { return m_Size - m_Position; }
    std::size_t Position() const { return m_Position; }
    // Clamped to what is left, so a skip that is too long stops at the end and the next Read
    // fails.
    void Skip(std::size_t count) { m_Position += std::min(count, Remaining()); }

    // Assembles the value byte by byte, lowest first, so the result depends neither on the host's
    // byte order nor on alignment: the bytes 34 12 read as uint16_t give 0x1234. When too few
    // bytes remain, both out and the position stay as they were. T must be an unsigned integer
    // type.
    template <typename T>
    bool Read(T& out)
    {
        if (Remaining() < sizeof(T)) {
            return false;
        }
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // The inner cast widens the byte before the shift, without which a shift of 32 or more
            // for a uint64_t would be undefined; the outer one brings promoted small types back to
            // T.
            value |= static_cast<T>(static_cast<T>(m_Data[m_Position + i]) << (8 * i));
        }
        m_Position += sizeof(T);
        out = value;
        return true;
    }

    // Takes exactly length bytes, embedded zeros included, and like Read changes nothing when they
    // are not all there.
    bool ReadString(std::size_t length, std::string& out)
    {
        if (Remaining() < length) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(m_Data + m_Position), length);
        m_Position += length;
        return true;
    }

private:
    const uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Position = 0;
};

// The test for ".." is a plain substring search, so a harmless name such as "a..b" is refused
// along with "../x". An empty path passes.
bool IsTraversalOrAbsolute(const std::string& path)
{
    if (path.size() >= 2 && path.find("..") != std::string::npos) {
        return true;
    }
    // A drive-qualified path ("C:/x", "C:x") is as absolute as a rooted one for content authored on Windows.
    if (path.size() >= 2 && path[1] == ':') {
        return true;
    }
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

// Both the block-wise and the whole-buffer route of ReadEntry end here, so a CRC mismatch is
// logged and refused alike for each.
bool CheckCrc(const std::string& virtualPath, const PackEntry& entry, uint32_t crc)
{
    if (crc != entry.crc32) {
        ORVEK_LOG_ERROR(BUILD, "CRC mismatch for %s (expected 0x%08X, got 0x%08X)", virtualPath.c_str(), entry.crc32,
                        crc);
        return false;
    }
    return true;
}

} // namespace

// Resets the reader first, so a failed call leaves no entries of an earlier pack. The path and key
// are set before the file is checked and stay set after a failure; the return value or the entry
// count tells whether the pack is usable. Each check relies on those before it, so their order
// matters.
bool AssetReader::Open(const std::string& packPath, const std::string& key)
{
    m_Entries.clear();
    m_PackPath.clear();
    m_Key.clear();

    if (key.empty()) {
        ORVEK_LOG_WARN(BUILD, "No encryption key provided — using default obfuscation key");
        m_Key = DefaultPackKey();
    } else {
        m_Key = key;
    }
    // The pattern must follow every change of m_Key: the index is restored with the key itself,
    // but ReadEntry restores equal-size entries with the pattern.
    m_KeyPattern = PackKeyPattern(m_Key);
    m_PackPath = packPath;

    // Opening a FIFO would wait for a writer and a folder reads as nothing: only a regular file is a pack.
    std::error_code kindError;
    const std::filesystem::path fsPath = Platform::PathFromUtf8(packPath);
    // A path that does not exist passes this test and is reported by the failed open below.
    if (std::filesystem::exists(fsPath, kindError) && !std::filesystem::is_regular_file(fsPath, kindError)) {
        ORVEK_LOG_ERROR(BUILD, "Cannot open pack file: %s (not a regular file)", packPath.c_str());
        return false;
    }
    std::ifstream file(fsPath, std::ios::binary);
    if (!file.is_open()) {
        ORVEK_LOG_ERROR(BUILD, "Cannot open pack file: %s", packPath.c_str());
        return false;
    }

    uint8_t header[PackFormat::kHeaderSize] = {};
    file.read(reinterpret_cast<char*>(header), sizeof(header));
    const auto headerBytes = static_cast<std::size_t>(file.gcount());
    file.clear();

    // The length is compared first, so a file shorter than the magic counts as one with bad magic
    // and never reaches the memcmp.
    if (headerBytes < PackFormat::kMagic.size() ||
        std::memcmp(header, PackFormat::kMagic.data(), PackFormat::kMagic.size()) != 0) {
        ORVEK_LOG_ERROR(BUILD, "Invalid pack file (bad magic): %s", packPath.c_str());
        return false;
    }
    // A file that ends inside the header is reported as truncated, not as a version or size puzzle.
    if (headerBytes < PackFormat::kHeaderSize) {
        ORVEK_LOG_ERROR(BUILD, "Pack file truncated: %s", packPath.c_str());
        return false;
    }

    ByteCursor headerCursor(header, sizeof(header));
    // The 4 bytes after the magic are passed over unread; version, entry count and index offset
    // follow in that order.
    headerCursor.Skip(PackFormat::kMagic.size() + 4);
    uint16_t version = 0;
    uint32_t entryCount = 0;
    uint64_t indexOffset = 0;
    headerCursor.Read(version);
    headerCursor.Read(entryCount);
    headerCursor.Read(indexOffset);

    if (version != PackFormat::kVersion) {
        ORVEK_LOG_ERROR(BUILD, "Unsupported pack format version %u (max supported: %u): %s",
                        static_cast<unsigned>(version), static_cast<unsigned>(PackFormat::kVersion), packPath.c_str());
        return false;
    }

    file.seekg(0, std::ios::end);
    const std::streamoff endPosition = file.tellg();
    if (endPosition < 0) {
        ORVEK_LOG_ERROR(BUILD, "Pack file truncated: %s", packPath.c_str());
        return false;
    }
    const auto fileSize = static_cast<uint64_t>(endPosition);
    // The first comparison guards the second: with indexOffset above fileSize the unsigned
    // subtraction would wrap to a huge number and pass.
    if (indexOffset > fileSize || fileSize - indexOffset < PackFormat::kFooterSize) {
        ORVEK_LOG_ERROR(BUILD, "Pack file truncated: %s", packPath.c_str());
        return false;
    }

    uint8_t footer[PackFormat::kFooterSize] = {};
    // The footer is found from the end of the file, since the index size needed to reach it from
    // the front is stored in the footer itself.
    file.seekg(static_cast<std::streamoff>(fileSize - PackFormat::kFooterSize), std::ios::beg);
    file.read(reinterpret_cast<char*>(footer), sizeof(footer));
    if (!file || file.gcount() != static_cast<std::streamsize>(sizeof(footer))) {
        ORVEK_LOG_ERROR(BUILD, "Pack file truncated: %s", packPath.c_str());
        return false;
    }
    ByteCursor footerCursor(footer, sizeof(footer));
    uint32_t indexSize = 0;
    uint32_t indexCrc = 0;
    footerCursor.Read(indexSize);
    footerCursor.Read(indexCrc);

    // Index and footer must fill the file exactly from indexOffset on: offset 1000, index size 200
    // and the 8-byte footer require a file of 1208 bytes. Trailing bytes are refused just like
    // missing ones. The sum cannot wrap, as indexOffset is already known to lie within the file.
    if (indexOffset + indexSize + PackFormat::kFooterSize != fileSize) {
        ORVEK_LOG_ERROR(BUILD, "Pack footer size mismatch (indexOffset=%llu + indexSize=%u + 8 != fileSize=%llu): %s",
                        static_cast<ULL>(indexOffset), indexSize, static_cast<ULL>(fileSize), packPath.c_str());
        return false;
    }
    // Checked before the index buffer is allocated, so a large size in the footer cannot claim
    // memory beyond the limit.
    if (indexSize > PackFormat::kMaxIndexSize) {
        ORVEK_LOG_ERROR(BUILD, "Pack index too large (%u bytes, max %u): %s", indexSize, PackFormat::kMaxIndexSize,
                        packPath.c_str());
        return false;
    }

    std::vector<uint8_t> index(indexSize, 0);
    file.seekg(static_cast<std::streamoff>(indexOffset), std::ios::beg);
    file.read(reinterpret_cast<char*>(index.data()), static_cast<std::streamsize>(index.size()));
    if (!file || file.gcount() != static_cast<std::streamsize>(index.size())) {
        ORVEK_LOG_ERROR(BUILD, "Failed to read pack index: %s", packPath.c_str());
        return false;
    }

    // Restores the index in place, so it must come before the cursor below reads any record.
    if (RestorePackBytes(index.data(), index.size(), m_Key) != indexCrc) {
        ORVEK_LOG_ERROR(BUILD, "Pack index CRC mismatch (file corrupted or wrong key): %s", packPath.c_str());
        return false;
    }
    // The count comes from the header, which the index CRC does not cover, so it gets a limit of
    // its own before it drives the loop.
    if (entryCount > PackFormat::kMaxEntryCount) {
        ORVEK_LOG_ERROR(BUILD, "Pack entry count too large (%u, max %u): %s", entryCount, PackFormat::kMaxEntryCount,
                        packPath.c_str());
        return false;
    }

    ByteCursor cursor(index.data(), index.size());
    uint32_t parsed = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        uint32_t pathLength = 0;
        // The length is held against both the format's limit and the bytes left, so the ReadString
        // that follows cannot fail.
        if (!cursor.Read(pathLength) || pathLength > PackFormat::kMaxPathLength || pathLength > cursor.Remaining()) {
            break;
        }
        std::string path;
        cursor.ReadString(pathLength, path);

        if (IsTraversalOrAbsolute(path)) {
            ORVEK_LOG_WARN(BUILD, "Rejecting virtual path with traversal/absolute: %s", path.c_str());
            // The rest of the record is stepped over to keep the cursor aligned with the next one;
            // the 4 bytes subtracted are the path length already read. The record counts as
            // parsed, so a refused path alone does not fail the pack, it is merely absent from the
            // map.
            if (cursor.Remaining() < PackFormat::kRecordFixedSize - 4) {
                break;
            }
            cursor.Skip(PackFormat::kRecordFixedSize - 4);
            ++parsed;
            continue;
        }

        PackEntry entry;
        if (!cursor.Read(entry.dataOffset) || !cursor.Read(entry.storedSize) || !cursor.Read(entry.originalSize) ||
            !cursor.Read(entry.crc32)) {
            break;
        }

        // Written as a subtraction so that large values cannot wrap: in a file of 1000 bytes,
        // offset 900 with size 200 fails because 200 exceeds the 100 left.
        if (entry.dataOffset > fileSize || entry.storedSize > fileSize - entry.dataOffset) {
            ORVEK_LOG_WARN(BUILD, "Entry '%s' data region exceeds file bounds, skipping", path.c_str());
            continue;
        }
        // The sum is within the file size after the check above. Empty entries own no bytes, so
        // their offset may lie anywhere in the file.
        if (entry.storedSize != 0 && entry.dataOffset + entry.storedSize > indexOffset) {
            ORVEK_LOG_WARN(BUILD, "Entry '%s' data region overlaps index, skipping", path.c_str());
            continue;
        }
        // No writer names a path twice: which record is the file would be a guess, so the pack is damaged.
        if (!m_Entries.try_emplace(path, entry).second) {
            ORVEK_LOG_ERROR(BUILD, "Pack index names '%s' twice — file corrupt: %s", path.c_str(), packPath.c_str());
            m_Entries.clear();
            return false;
        }
        ++parsed;
    }

    // After sorting by start, comparing neighbours is enough, since any overlap shows up in at
    // least one adjacent pair. Ends are exclusive: 0 to 100 and 100 to 200 may touch, while 100 to
    // 200 and 150 to 180 are refused. Empty entries are left out because they occupy nothing.
    std::vector<std::pair<uint64_t, uint64_t>> regions;
    regions.reserve(m_Entries.size());
    for (const auto& [path, entry] : m_Entries) {
        if (entry.storedSize != 0) {
            regions.emplace_back(entry.dataOffset, entry.dataOffset + entry.storedSize);
        }
    }
    std::sort(regions.begin(), regions.end());
    for (std::size_t i = 1; i < regions.size(); ++i) {
        if (regions[i].first < regions[i - 1].second) {
            ORVEK_LOG_ERROR(BUILD, "Pack has overlapping data entries — file corrupt: %s", packPath.c_str());
            m_Entries.clear();
            return false;
        }
    }

    // parsed counts the records stored and those refused for their path. A record cut short, or
    // one whose data region failed its bounds, leaves it below entryCount, and the whole pack is
    // refused.
    if (parsed != entryCount) {
        ORVEK_LOG_ERROR(BUILD, "Pack index truncated: expected %u entries, parsed %u — rejecting pack: %s", entryCount,
                        parsed, packPath.c_str());
        m_Entries.clear();
        return false;
    }

    ORVEK_LOG_INFO(BUILD, "Opened pack: %s (%u files)", packPath.c_str(), entryCount);
    return true;
}

std::vector<uint8_t> AssetReader::ReadFile(const std::string& virtualPath) const
{
    std::vector<uint8_t> bytes;
    ReadFile(virtualPath, bytes);
    return bytes;
}

// ReadEntry may leave unchecked or partly restored bytes behind when it fails, so the buffer is
// emptied here before the caller sees it.
bool AssetReader::ReadFile(const std::string& virtualPath, std::vector<uint8_t>& outBytes) const
{
    const auto found = m_Entries.find(virtualPath);
    if (found == m_Entries.end()) {
        outBytes.clear();
        ORVEK_LOG_WARN(BUILD, "File not found in pack: %s", virtualPath.c_str());
        return false;
    }
    if (ReadEntry(virtualPath, found->second, outBytes)) {
        return true;
    }
    outBytes.clear();
    return false;
}

bool AssetReader::ReadEntry(const std::string& virtualPath, const PackEntry& entry,
                            std::vector<uint8_t>& outBytes) const
{
    // Both sizes are limited before the buffer is resized, which also bounds the memory one read
    // can claim.
    if (entry.storedSize > PackFormat::kMaxFileSize || entry.originalSize > PackFormat::kMaxFileSize) {
        ORVEK_LOG_ERROR(BUILD, "File too large in pack (%s): compressed=%llu, original=%llu", virtualPath.c_str(),
                        static_cast<ULL>(entry.storedSize), static_cast<ULL>(entry.originalSize));
        return false;
    }

    // Equal sizes restore to the stored bytes themselves: they are read straight into the caller's buffer, and
    // de-obfuscated and checked a block at a time while each block is still in the cache. Bytes the buffer
    // already holds are read over rather than zero-filled first (a buffer kept for a series of reads costs no
    // fill); one too small for the entry is emptied first, so that growing it copies nothing.
    const bool stored = entry.storedSize == entry.originalSize;
    // Used only when the sizes differ, because DecompressData needs a source separate from
    // outBytes.
    std::vector<uint8_t> unrestored;
    std::vector<uint8_t>& buffer = stored ? outBytes : unrestored;
    if (buffer.capacity() < entry.storedSize) {
        buffer.clear();
    }
    buffer.resize(static_cast<std::size_t>(entry.storedSize));
    PackRestorer restorer(m_KeyPattern);
    // Rounds the read size down to whole restorer blocks, but never below one: a block size of
    // 1000 gives 524 blocks, or 524000 bytes. Entries with differing sizes are read in one piece,
    // and the minimum of 1 keeps the step above zero for an empty buffer.
    const std::size_t block = stored
                                  ? restorer.BlockSize() * std::max<std::size_t>(1, kReadBlock / restorer.BlockSize())
                                  : std::max<std::size_t>(1, buffer.size());
    // An entry of one block is opened, read and closed in one call into the kernel where it can; anything amiss
    // there is left to the plain reads below, which tell what it was.
    if (stored && !buffer.empty() && buffer.size() <= block &&
        ReadRangeInOneCall(m_PackPath, entry.dataOffset, buffer.data(), buffer.size())) {
        // Runs only once the whole range has arrived, so after a failed attempt the restorer is
        // still fresh for the loop below, which refills the buffer from its start.
        restorer.Restore(buffer.data(), buffer.size());
        return CheckCrc(virtualPath, entry, restorer.Crc());
    }

    const ReadOnlyFile file(m_PackPath);
    if (!file.IsOpen()) {
        ORVEK_LOG_ERROR(BUILD, "Cannot reopen pack file: %s", m_PackPath.c_str());
        return false;
    }
    int64_t got = 0;
    // With a block of 524288 bytes, an entry of 1200000 takes reads of 524288, 524288 and 151424.
    // An empty entry skips the loop and still has its CRC compared.
    while (static_cast<std::size_t>(got) < buffer.size()) {
        const std::size_t count = std::min(block, buffer.size() - static_cast<std::size_t>(got));
        const int64_t read = file.ReadAt(entry.dataOffset + static_cast<uint64_t>(got), buffer.data() + got, count);
        if (read > 0) {
            // The restorer carries its state and CRC from call to call, so pieces must be passed
            // in file order, each exactly once.
            if (stored) {
                restorer.Restore(buffer.data() + got, static_cast<std::size_t>(read));
            }
            got += read;
        }
        // A short or failed read ends the loop; the bytes it did deliver are already counted in
        // got for the message below.
        if (read != static_cast<int64_t>(count)) {
            break;
        }
    }
    if (got != static_cast<int64_t>(buffer.size())) {
        // Only a short read asks for the file's size: a pack that shrank since it was opened is told apart from
        // a failing read, at the cost of no extra call on every read that succeeds.
        const int64_t currentSize = file.Size();
        const uint64_t fileSize = currentSize < 0 ? 0 : static_cast<uint64_t>(currentSize);
        if (currentSize < 0 || entry.dataOffset > fileSize || entry.storedSize > fileSize - entry.dataOffset) {
            ORVEK_LOG_ERROR(BUILD, "Entry '%s' data region [%llu + %llu] exceeds file size %llu", virtualPath.c_str(),
                            static_cast<ULL>(entry.dataOffset), static_cast<ULL>(entry.storedSize),
                            static_cast<ULL>(fileSize));
            return false;
        }
        ORVEK_LOG_ERROR(BUILD, "Read failed for %s (expected %llu bytes, got %lld)", virtualPath.c_str(),
                        static_cast<ULL>(entry.storedSize), static_cast<long long>(got));
        return false;
    }

    uint32_t crc = 0;
    if (stored) {
        crc = restorer.Crc();
    } else {
        ApplyPackObfuscation(buffer.data(), buffer.size(), m_Key);
        outBytes = DecompressData(buffer, entry.originalSize);
        // An empty result is a failure only if bytes were expected.
        if (outBytes.empty() && entry.originalSize != 0) {
            ORVEK_LOG_ERROR(BUILD, "Decompression failed for %s", virtualPath.c_str());
            return false;
        }
        crc = ComputeCRC32(outBytes.data(), outBytes.size());
    }
    return CheckCrc(virtualPath, entry, crc);
}

std::vector<std::string> AssetReader::ListFiles() const
{
    std::vector<std::string> paths;
    paths.reserve(m_Entries.size());
    for (const auto& [path, entry] : m_Entries) {
        paths.push_back(path);
    }
    return paths;
}

// The pattern is derived from the key, so both are reset together. With the map empty, later reads
// stop at the lookup until Open succeeds again.
void AssetReader::Close()
{
    m_Entries.clear();
    m_PackPath.clear();
    m_Key.clear();
    m_KeyPattern = PackKeyPattern();
}

bool AssetReader::HasFile(const std::string& virtualPath) const
{
    return m_Entries.find(virtualPath) != m_Entries.end();
}

std::vector<uint8_t> AssetReader::DecompressData(const std::vector<uint8_t>& stored, uint64_t originalSize)
{
    if (stored.size() == originalSize) {
        return stored;
    }
    ORVEK_LOG_ERROR(BUILD, "Compressed data detected (compressed=%zu, original=%llu) but decompression not implemented",
                    stored.size(), static_cast<ULL>(originalSize));
    return {};
}

} // namespace Orvek::Build
