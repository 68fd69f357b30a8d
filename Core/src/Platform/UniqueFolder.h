#pragma once

#include <string>

namespace Orvek::Platform {

/// Creates a new folder that only this user may use, as mkdtemp(3) does: pattern is a path ending in "XXXXXX",
/// which is replaced in place by the characters that made the name unique. False (pattern unchanged) when no
/// folder could be made.
bool MakeUniqueFolder(std::string& pattern);

} // namespace Orvek::Platform
