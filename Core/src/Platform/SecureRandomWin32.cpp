/*
 * Fills the buffer from the generator Windows prefers, piece by piece, and clears all of it if one
 * piece fails.
 */
#include "Platform/SecureRandom.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <cstring>

namespace Orvek::Platform {

bool FillSecureRandom(uint8_t* out, std::size_t size, int& errorNumber)
{
    errorNumber = 0;
    std::size_t filled = 0;
    while (filled < size) {
        // The length is a ULONG: larger requests go in pieces.
        const std::size_t piece = std::min<std::size_t>(size - filled, 0x40000000u);
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, out + filled, static_cast<ULONG>(piece), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // Zero is the one status taken as success; the pieces already written are then wiped along
        // with the rest, so no partly random buffer is left behind.
        if (status != 0) {
            errorNumber = static_cast<int>(status);
            std::memset(out, 0, size);
            return false;
        }
        filled += piece;
    }
    return true;
}

const char* SecureRandomCallName() { return "BCryptGenRandom"; }

} // namespace Orvek::Platform
