/*
 * Runs mkdtemp on a copy, so a failure leaves the caller's pattern as it was.
 */
#include "Platform/UniqueFolder.h"

#include <stdlib.h>

namespace Orvek::Platform {

bool MakeUniqueFolder(std::string& pattern)
{
    std::string attempt = pattern;
    if (mkdtemp(attempt.data()) == nullptr) {
        return false;
    }
    pattern = attempt;
    return true;
}

} // namespace Orvek::Platform
