// SHA-256's block function on the x86 SHA extensions. Only this file is compiled for them, and only when the CPU
// reports them is it called: the portable transform stays the fallback and both answer to the same vectors.
#include "Networking/NetworkSecurity.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace Orvek::Networking {

namespace {

alignas(16) constexpr uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

__attribute__((target("sha,sse4.1"))) void ShaTransform(uint32_t* state, const uint8_t* block)
{
    // The instructions want the state as ABEF and CDGH and the message words big-endian in each lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));      // DCBA
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)); // HGFE
    low = _mm_shuffle_epi32(low, 0xB1);                                          // CDAB
    high = _mm_shuffle_epi32(high, 0x1B);                                        // EFGH
    __m128i abef = _mm_alignr_epi8(low, high, 8);
    __m128i cdgh = _mm_blend_epi16(high, low, 0xF0);
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;

    __m128i words[4];
    for (int i = 0; i < 4; ++i) {
        words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteSwap);
    }
    // Sixteen groups of four rounds; words[g % 4] holds the message words of group g, and the schedule for the
    // groups ahead is filled in as it goes.
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
        __m128i& current = words[g & 3];
        __m128i input = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(kRounds + 4 * g)));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
        if (g >= 3 && g <= 14) {
            __m128i& next = words[(g + 1) & 3];
            next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(g + 3) & 3], 4));
            next = _mm_sha256msg2_epu32(next, current);
        }
        input = _mm_shuffle_epi32(input, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, input);
        if (g >= 1 && g <= 12) {
            __m128i& previous = words[(g + 3) & 3];
            previous = _mm_sha256msg1_epu32(previous, current);
        }
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace

bool SHA256::HasShaExtensions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool sha = (ebx & bit_SHA) != 0;
    return sha && sse41 && ssse3;
}

void SHA256::TransformShaExtensions(uint32_t* state, const uint8_t* block) { ShaTransform(state, block); }

} // namespace Orvek::Networking

#else

namespace Orvek::Networking {

bool SHA256::HasShaExtensions() { return false; }
void SHA256::TransformShaExtensions(uint32_t* state, const uint8_t* block) { TransformPortable(state, block); }

} // namespace Orvek::Networking

#endif
