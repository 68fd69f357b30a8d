#pragma once

#include <string>

namespace Orvek::Platform {

/// The value of an environment variable in UTF-8, or empty when it is unset or empty.
std::string EnvironmentValue(const char* name);

} // namespace Orvek::Platform
