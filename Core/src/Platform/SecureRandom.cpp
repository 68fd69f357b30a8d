#include "Platform/SecureRandom.h"

#include <cerrno>
#include <cstring>

namespace Orvek::Platform {

bool FillSecureRandomWith(GetRandomCall call, uint8_t* out, std::size_t size, int& errorNumber)
{
    errorNumber = 0;
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = call(out + filled, size - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A call that returns 0 would never fill the rest: as much a failure as an error.
            errorNumber = got < 0 ? errno : EIO;
            std::memset(out, 0, size);
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace Orvek::Platform
