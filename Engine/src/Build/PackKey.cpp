#include "Build/PackKey.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifndef ORVEK_PACK_KEY
#error "ORVEK_PACK_KEY must be set by the build (see Engine/CMakeLists.txt)"
#endif

namespace Orvek::Build {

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
    const std::size_t keyLength = key.size();
    constexpr std::size_t kLane = 16;
    if (length < 4 * kLane) {
        for (std::size_t i = 0; i < length; ++i) {
            block[i] ^= static_cast<unsigned char>(key[i % keyLength]);
        }
        return;
    }
    // The key repeated a multiple of 16 times, about kRun bytes: the block is then XORed 16 bytes at a time
    // against it, where a modulo per byte would cost a division each.
    constexpr std::size_t kRun = 4096;
    const std::size_t copies = kLane * std::max<std::size_t>(1, kRun / (kLane * keyLength));
    std::string pattern;
    pattern.reserve(keyLength * copies);
    for (std::size_t i = 0; i < copies; ++i) {
        pattern += key;
    }
    const auto* mask = reinterpret_cast<const unsigned char*>(pattern.data());
    const std::size_t period = pattern.size();
    for (std::size_t done = 0; done < length; done += period) {
        const std::size_t count = std::min(period, length - done);
        unsigned char* run = block + done;
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + kLane <= count; i += kLane) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
            const __m128i keyBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(run + i), _mm_xor_si128(bytes, keyBytes));
        }
#endif
        for (; i < count; ++i) {
            run[i] ^= mask[i];
        }
    }
}

} // namespace Orvek::Build
