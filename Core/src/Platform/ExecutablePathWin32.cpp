#include "Platform/ExecutablePath.h"

#include <windows.h>

namespace Orvek {

std::string GetExecutableDirectory()
{
    char buffer[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
    // A full buffer holds a truncated path.
    if (length == 0 || length >= sizeof(buffer)) {
        return {};
    }
    return ParentDirectoryOf(std::string(buffer, length));
}

void SetWorkingDirectoryToExecutable()
{
    const std::string folder = GetExecutableDirectory();
    if (!folder.empty()) {
        ::SetCurrentDirectoryA(folder.c_str());
    }
}

} // namespace Orvek
