/*
 * Hands getrandom to FillSecureRandomWith, which does the repeating, the error code and the
 * zeroing on failure.
 */
#include "Platform/SecureRandom.h"

#include <sys/random.h>

namespace Orvek::Platform {

bool FillSecureRandom(uint8_t* out, std::size_t size, int& errorNumber)
{
    return FillSecureRandomWith(&::getrandom, out, size, errorNumber);
}

const char* SecureRandomCallName() { return "getrandom"; }

} // namespace Orvek::Platform
