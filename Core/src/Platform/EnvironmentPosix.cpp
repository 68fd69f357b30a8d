/*
 * Looks a variable up with getenv, turning null into an empty string.
 */
#include "Platform/Environment.h"

#include <cstdlib>

namespace Orvek::Platform {

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace Orvek::Platform
