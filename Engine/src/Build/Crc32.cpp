#include "Build/Crc32.h"

#include <array>
#include <mutex>

namespace Orvek::Build {

namespace {

std::array<uint32_t, 256> sTable{};
std::once_flag sTableOnce;

} // namespace

void BuildCRC32Table()
{
    std::call_once(sTableOnce, [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1u) ? (0xEDB88320u ^ (value >> 1)) : (value >> 1);
            }
            sTable[i] = value;
        }
    });
}

uint32_t ComputeCRC32(const void* data, std::size_t length)
{
    BuildCRC32Table();
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc = sTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

} // namespace Orvek::Build
