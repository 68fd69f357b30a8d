#include "Build/Crc32.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Orvek::Build {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

/// Slicing-by-8 tables: row 0 is the classic byte table, row k advances a byte k further positions.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SliceTables MakeTables()
{
    SliceTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1u) ? (kPolynomial ^ (value >> 1)) : (value >> 1);
        }
        tables[0][i] = value;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        for (std::size_t row = 1; row < tables.size(); ++row) {
            const uint32_t previous = tables[row - 1][i];
            tables[row][i] = tables[0][previous & 0xFFu] ^ (previous >> 8);
        }
    }
    return tables;
}

// Built by the compiler, so no caller ever waits for or races on a first fill.
constexpr SliceTables kTables = MakeTables();

/// Advances the running (uncomplemented) CRC over the bytes, eight at a time.
uint32_t UpdateSliced(uint32_t crc, const uint8_t* bytes, std::size_t length)
{
    while (length >= 8) {
        uint32_t low = 0;
        uint32_t high = 0;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + 4, 4);
        low ^= crc;
        crc = kTables[7][low & 0xFFu] ^ kTables[6][(low >> 8) & 0xFFu] ^ kTables[5][(low >> 16) & 0xFFu] ^
              kTables[4][low >> 24] ^ kTables[3][high & 0xFFu] ^ kTables[2][(high >> 8) & 0xFFu] ^
              kTables[1][(high >> 16) & 0xFFu] ^ kTables[0][high >> 24];
        bytes += 8;
        length -= 8;
    }
    for (std::size_t i = 0; i < length; ++i) {
        crc = kTables[0][(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

#if defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ORVEK_CRC32_FOLDING 1

/// Below this the carry-less folding does not pay for its set-up.
constexpr std::size_t kFoldingMinimum = 256;
/// The wide folding hands 256 bytes of state to the narrow one: worth it from a few of its blocks on.
constexpr std::size_t kWideFoldingMinimum = 1024;

__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i value, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

/// Folds 64-byte blocks with carry-less multiplication down to one 16-byte block whose CRC equals that of
/// the bytes folded; the slicing code finishes that block and the tail. Needs at least 64 bytes.
__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateFolded(uint32_t crc, const uint8_t* bytes, std::size_t length)
{
    // x^(512+32) and x^(512-32) mod P, then x^(128+32) and x^(128-32) mod P, bit-reflected and shifted by one.
    const __m128i fold512 = _mm_set_epi64x(0x1c6e41596ll, 0x154442bd4ll);
    const __m128i fold128 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);

    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(bytes + 16);
    __m128i x2 = load(bytes + 32);
    __m128i x3 = load(bytes + 48);
    bytes += 64;
    length -= 64;
    while (length >= 64) {
        x0 = Fold(x0, fold512, load(bytes));
        x1 = Fold(x1, fold512, load(bytes + 16));
        x2 = Fold(x2, fold512, load(bytes + 32));
        x3 = Fold(x3, fold512, load(bytes + 48));
        bytes += 64;
        length -= 64;
    }
    x0 = Fold(x0, fold128, x1);
    x0 = Fold(x0, fold128, x2);
    x0 = Fold(x0, fold128, x3);
    while (length >= 16) {
        x0 = Fold(x0, fold128, load(bytes));
        bytes += 16;
        length -= 16;
    }
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x0);
    return UpdateSliced(UpdateSliced(0, last, sizeof(last)), bytes, length);
}

__attribute__((target("avx512f,vpclmulqdq"))) __m512i FoldWide(__m512i value, __m512i constants, __m512i next)
{
    const __m512i low = _mm512_clmulepi64_epi128(value, constants, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(value, constants, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96); // low ^ high ^ next
}

/// x^(2048+32) and x^(2048-32) mod P, bit-reflected and shifted by one, in every 128-bit lane.
__attribute__((target("avx512f"))) __m512i Fold2048()
{
    return _mm512_set_epi64(0x1322d1430ll, 0x11542778all, 0x1322d1430ll, 0x11542778all, 0x1322d1430ll, 0x11542778all,
                            0x1322d1430ll, 0x11542778all);
}

/// Hands 256 bytes of wide state and the bytes after them to the narrow folding.
__attribute__((target("avx512f,pclmul,sse4.1"))) uint32_t FinishWide(__m512i x0, __m512i x1, __m512i x2, __m512i x3,
                                                                     const uint8_t* bytes, std::size_t length)
{
    alignas(64) uint8_t state[256];
    _mm512_store_si512(state, x0);
    _mm512_store_si512(state + 64, x1);
    _mm512_store_si512(state + 128, x2);
    _mm512_store_si512(state + 192, x3);
    const uint32_t crc = UpdateFolded(0, state, sizeof(state));
    return length >= 64 ? UpdateFolded(crc, bytes, length) : UpdateSliced(crc, bytes, length);
}

/// Folds 256-byte blocks four 64-byte lanes at a time (each lane four independent 16-byte folds), then hands
/// the last 256 bytes of state to UpdateFolded. Needs at least 256 bytes.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) uint32_t
UpdateFoldedWide(uint32_t crc, const uint8_t* bytes, std::size_t length)
{
    const __m512i fold2048 = Fold2048();
    const __m512i first = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc)));
    __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(bytes), first);
    __m512i x1 = _mm512_loadu_si512(bytes + 64);
    __m512i x2 = _mm512_loadu_si512(bytes + 128);
    __m512i x3 = _mm512_loadu_si512(bytes + 192);
    bytes += 256;
    length -= 256;
    while (length >= 256) {
        x0 = FoldWide(x0, fold2048, _mm512_loadu_si512(bytes));
        x1 = FoldWide(x1, fold2048, _mm512_loadu_si512(bytes + 64));
        x2 = FoldWide(x2, fold2048, _mm512_loadu_si512(bytes + 128));
        x3 = FoldWide(x3, fold2048, _mm512_loadu_si512(bytes + 192));
        bytes += 256;
        length -= 256;
    }
    return FinishWide(x0, x1, x2, x3, bytes, length);
}

/// 64 bytes XORed with the mask in place; the restored bytes.
__attribute__((target("avx512f"))) __m512i UnmaskLane(uint8_t* bytes, const uint8_t* mask)
{
    const __m512i value = _mm512_xor_si512(_mm512_loadu_si512(bytes), _mm512_loadu_si512(mask));
    _mm512_storeu_si512(bytes, value);
    return value;
}

/// UpdateFoldedWide over the bytes as they are restored: each 256-byte step is XORed, stored and folded while
/// it is in registers, so the block is walked once. The mask repeats every period bytes, a multiple of 256.
/// Needs at least 256 bytes.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) uint32_t
UnmaskFoldedWide(uint32_t crc, uint8_t* bytes, std::size_t length, const uint8_t* mask, std::size_t period)
{
    const __m512i fold2048 = Fold2048();
    const __m512i first = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc)));
    __m512i x0 = _mm512_xor_si512(UnmaskLane(bytes, mask), first);
    __m512i x1 = UnmaskLane(bytes + 64, mask + 64);
    __m512i x2 = UnmaskLane(bytes + 128, mask + 128);
    __m512i x3 = UnmaskLane(bytes + 192, mask + 192);
    std::size_t done = 256;
    std::size_t at = 256 % period;
    while (length - done >= 256) {
        const uint8_t* key = mask + at;
        x0 = FoldWide(x0, fold2048, UnmaskLane(bytes + done, key));
        x1 = FoldWide(x1, fold2048, UnmaskLane(bytes + done + 64, key + 64));
        x2 = FoldWide(x2, fold2048, UnmaskLane(bytes + done + 128, key + 128));
        x3 = FoldWide(x3, fold2048, UnmaskLane(bytes + done + 192, key + 192));
        done += 256;
        at = at + 256 == period ? 0 : at + 256;
    }
    // Fewer than 256 bytes are left, so they lie within one period.
    for (std::size_t i = 0; done + i < length; ++i) {
        bytes[done + i] ^= mask[at + i];
    }
    return FinishWide(x0, x1, x2, x3, bytes + done, length - done);
}

bool HasWideFolding()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") &&
               __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return supported;
}

bool HasFolding()
{
    static const bool supported = [] {
        __builtin_cpu_init(); // may run before the library's own start-up code asked the processor
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return supported;
}
#endif

} // namespace

void BuildCRC32Table()
{
    // The tables are compile-time constants; kept so that callers may still ask for them up front.
}

uint32_t UpdateCRC32(uint32_t state, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
#ifdef ORVEK_CRC32_FOLDING
    if (length >= kWideFoldingMinimum && HasWideFolding()) {
        return UpdateFoldedWide(state, bytes, length);
    }
    if (length >= kFoldingMinimum && HasFolding()) {
        return UpdateFolded(state, bytes, length);
    }
#endif
    return UpdateSliced(state, bytes, length);
}

uint32_t UnmaskAndUpdateCRC32(uint32_t state, uint8_t* bytes, std::size_t length, const uint8_t* mask,
                              std::size_t period)
{
#ifdef ORVEK_CRC32_FOLDING
    if (length >= kWideFoldingMinimum && period % 256 == 0 && HasWideFolding()) {
        return UnmaskFoldedWide(state, bytes, length, mask, period);
    }
#endif
    for (std::size_t done = 0; done < length; done += period) {
        const std::size_t count = std::min(period, length - done);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[done + i] ^= mask[i];
        }
        state = UpdateCRC32(state, bytes + done, count);
    }
    return state;
}

uint32_t ComputeCRC32(const void* data, std::size_t length) { return ~UpdateCRC32(0xFFFFFFFFu, data, length); }

} // namespace Orvek::Build
