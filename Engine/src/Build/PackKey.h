#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvek::Build {

/// The obfuscation key packs are written with (a build setting, ORVEK_PACK_KEY). It hides content from a
/// casual look only; it is not a secret and never appears in the log.
std::string DefaultPackKey();

/// XORs block in place with key, key position 0 at block[0]; an empty key leaves the bytes as they are.
void ApplyPackObfuscation(unsigned char* block, std::size_t length, const std::string& key);

/// ApplyPackObfuscation, then the CRC-32 of the restored bytes (as ComputeCRC32 gives it), in one walk: each
/// stretch is checked while it is still in the cache.
uint32_t RestorePackBytes(unsigned char* block, std::size_t length, const std::string& key);

/// The key laid out for restoring many bytes at a time: built once per key (it is some 16 KiB), then shared by
/// every restorer of that key.
class PackKeyPattern {
public:
    explicit PackKeyPattern(const std::string& key = {});

    const std::string& Key() const { return m_Key; }
    /// The key repeated a whole number of times, a multiple of 64 bytes long; empty for an empty key.
    const std::string& Pattern() const { return m_Pattern; }

private:
    std::string m_Key;
    std::string m_Pattern;
};

/// De-obfuscates one file's bytes in consecutive blocks, each XORed and checked in one walk while it is in the
/// cache, and keeps the CRC-32 of everything restored.
class PackRestorer {
public:
    explicit PackRestorer(const std::string& key);
    /// Restores with a pattern the caller keeps alive for the restorer's lifetime.
    explicit PackRestorer(const PackKeyPattern& pattern);
    PackRestorer(const PackRestorer&) = delete;
    PackRestorer& operator=(const PackRestorer&) = delete;

    /// Bytes per block: every block but the last must be a multiple of this long, so each starts at key
    /// position 0.
    std::size_t BlockSize() const { return m_Stretch; }
    /// Restores the file's next length bytes in place.
    void Restore(unsigned char* bytes, std::size_t length);
    /// The CRC-32 of every byte restored so far.
    uint32_t Crc() const { return ~m_State; }

private:
    PackKeyPattern m_Owned;
    const PackKeyPattern& m_Pattern;
    std::size_t m_Stretch = 64 * 1024;
    uint32_t m_State = 0xFFFFFFFFu;
};

} // namespace Orvek::Build
