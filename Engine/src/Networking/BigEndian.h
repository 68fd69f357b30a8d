#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Numbers in byte buffers in the wire's big-endian order. A copy and a byte swap compile to one load or store and
// one swap instruction; byte-by-byte shifts do not always.
namespace Orvek::Networking {

inline uint16_t ToBigEndian16(uint16_t value)
{
    return std::endian::native == std::endian::little ? __builtin_bswap16(value) : value;
}

inline uint32_t ToBigEndian32(uint32_t value)
{
    return std::endian::native == std::endian::little ? __builtin_bswap32(value) : value;
}

inline void Store16(uint8_t* out, uint16_t value)
{
    const uint16_t big = ToBigEndian16(value);
    std::memcpy(out, &big, sizeof(big));
}

inline void Store32(uint8_t* out, uint32_t value)
{
    const uint32_t big = ToBigEndian32(value);
    std::memcpy(out, &big, sizeof(big));
}

inline uint16_t Load16(const uint8_t* in)
{
    uint16_t big = 0;
    std::memcpy(&big, in, sizeof(big));
    return ToBigEndian16(big);
}

inline uint32_t Load32(const uint8_t* in)
{
    uint32_t big = 0;
    std::memcpy(&big, in, sizeof(big));
    return ToBigEndian32(big);
}

} // namespace Orvek::Networking
