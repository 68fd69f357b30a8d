// Feeds arbitrary bytes to the pack reader as a pack file. With the first byte odd, the rest is taken as a
// pack whose index is plain: the harness obfuscates it and writes a matching footer, so the fuzzer gets
// past the index CRC and reaches the record parser and the entry reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Build/AssetReader.h"
#include "Build/Crc32.h"
#include "Build/PackKey.h"

namespace {

const std::string kKey = "fuzz";

void FixUpIndex(std::vector<uint8_t>& pack)
{
    if (pack.size() < 26 + 8) {
        return;
    }
    uint64_t indexOffset = 0;
    for (int i = 0; i < 8; ++i) {
        indexOffset |= static_cast<uint64_t>(pack[18 + i]) << (8 * i);
    }
    if (indexOffset > pack.size() - 8) {
        return;
    }
    const std::size_t indexSize = pack.size() - 8 - indexOffset;
    uint8_t* index = pack.data() + indexOffset;
    const uint32_t crc = Orvek::Build::ComputeCRC32(index, indexSize);
    Orvek::Build::ApplyPackObfuscation(index, indexSize, kKey);
    const uint32_t footer[2] = {static_cast<uint32_t>(indexSize), crc};
    std::memcpy(pack.data() + pack.size() - 8, footer, sizeof(footer)); // little-endian host
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> pack(data + 1, data + size);
    if ((data[0] & 1u) != 0) {
        FixUpIndex(pack);
    }
    // tmpfs keeps the per-input file write cheap.
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/orvek-fuzz-pack-" + std::to_string(::getpid()) + ".orvpak";
    static const bool sCleanupRegistered = [] { return std::atexit([] { ::unlink(path.c_str()); }) == 0; }();
    (void)sCleanupRegistered;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    }
    Orvek::Build::AssetReader reader;
    if (reader.Open(path, kKey)) {
        for (const std::string& entry : reader.ListFiles()) {
            (void)reader.ReadFile(entry);
        }
    }
    return 0;
}
