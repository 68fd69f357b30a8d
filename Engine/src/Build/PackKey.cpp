#include "Build/PackKey.h"

#include <algorithm>

#include "Build/Crc32.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#ifndef ORVEK_PACK_KEY
#error "ORVEK_PACK_KEY must be set by the build (see Engine/CMakeLists.txt)"
#endif

namespace Orvek::Build {

namespace {

/// Blocks shorter than this are XORed byte by byte.
constexpr std::size_t kShortBlock = 256;
/// Length a restoring pattern aims at: well inside the first-level cache beside the bytes streaming past it.
constexpr std::size_t kRestoreRun = 16 * 1024;
/// A restoring pattern is a multiple of this long, so that the folding steps never straddle its end.
constexpr std::size_t kRestoreLane = 256;

/// The key repeated a multiple of 64 times, about run bytes: a block is then XORed many bytes at a time against
/// it, where a modulo per byte would cost a division each.
std::string RepeatedKey(const std::string& key, std::size_t run = 4096, std::size_t lane = 64)
{
    const std::size_t copies = lane * std::max<std::size_t>(1, run / (lane * key.size()));
    std::string pattern;
    pattern.reserve(key.size() * copies);
    for (std::size_t i = 0; i < copies; ++i) {
        pattern += key;
    }
    return pattern;
}

void XorBytes(unsigned char* run, const unsigned char* mask, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
        const __m128i keyBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(run + i), _mm_xor_si128(bytes, keyBytes));
    }
#endif
    for (; i < count; ++i) {
        run[i] ^= mask[i];
    }
}

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void XorBytesWide(unsigned char* run, const unsigned char* mask, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        _mm512_storeu_si512(run + i, _mm512_xor_si512(_mm512_loadu_si512(run + i), _mm512_loadu_si512(mask + i)));
    }
    XorBytes(run + i, mask + i, count - i);
}

bool HasWideXor()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f");
    }();
    return supported;
}
#endif

/// XORs count bytes (at most one pattern period) against the pattern's start.
void XorRun(unsigned char* run, const unsigned char* mask, std::size_t count)
{
#if defined(__x86_64__)
    if (HasWideXor()) {
        XorBytesWide(run, mask, count);
        return;
    }
#endif
    XorBytes(run, mask, count);
}

} // namespace

std::string DefaultPackKey()
{
    // Built on use rather than kept as one ready-made string in the reader.
    return std::string(ORVEK_PACK_KEY);
}

void ApplyPackObfuscation(unsigned char* block, std::size_t length, const std::string& key)
{
    if (key.empty() || length == 0) {
        return;
    }
    if (length < kShortBlock) {
        for (std::size_t i = 0; i < length; ++i) {
            block[i] ^= static_cast<unsigned char>(key[i % key.size()]);
        }
        return;
    }
    const std::string pattern = RepeatedKey(key);
    const auto* mask = reinterpret_cast<const unsigned char*>(pattern.data());
    for (std::size_t done = 0; done < length; done += pattern.size()) {
        XorRun(block + done, mask, std::min(pattern.size(), length - done));
    }
}

PackKeyPattern::PackKeyPattern(const std::string& key)
    : m_Key(key), m_Pattern(key.empty() ? std::string() : RepeatedKey(key, kRestoreRun, kRestoreLane))
{
}

PackRestorer::PackRestorer(const std::string& key) : m_Owned(key), m_Pattern(m_Owned)
{
    if (!key.empty()) {
        m_Stretch = m_Pattern.Pattern().size();
    }
}

PackRestorer::PackRestorer(const PackKeyPattern& pattern) : m_Pattern(pattern)
{
    if (!pattern.Key().empty()) {
        m_Stretch = pattern.Pattern().size();
    }
}

void PackRestorer::Restore(unsigned char* bytes, std::size_t length)
{
    const std::string& pattern = m_Pattern.Pattern();
    if (pattern.empty() || length < kShortBlock) {
        // Short blocks and an empty key: byte by byte, from key position 0 (a short block is the last one).
        ApplyPackObfuscation(bytes, length, m_Pattern.Key());
        m_State = UpdateCRC32(m_State, bytes, length);
        return;
    }
    m_State = UnmaskAndUpdateCRC32(m_State, bytes, length, reinterpret_cast<const unsigned char*>(pattern.data()),
                                   pattern.size());
}

uint32_t RestorePackBytes(unsigned char* block, std::size_t length, const std::string& key)
{
    PackRestorer restorer(key);
    restorer.Restore(block, length);
    return restorer.Crc();
}

} // namespace Orvek::Build
