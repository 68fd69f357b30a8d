#include "Build/PackKey.h"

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
    if (key.empty()) {
        return;
    }
    const std::size_t keyLength = key.size();
    for (std::size_t i = 0; i < length; ++i) {
        block[i] ^= static_cast<unsigned char>(key[i % keyLength]);
    }
}

} // namespace Orvek::Build
