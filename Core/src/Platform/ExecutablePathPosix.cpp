#include "Platform/ExecutablePath.h"

#include <climits>
#include <unistd.h>

namespace Orvek {

std::string GetExecutableDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    // A full buffer may hold a truncated path.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer)) {
        return {};
    }
    return ParentDirectoryOf(std::string(buffer, static_cast<std::size_t>(length)));
}

void SetWorkingDirectoryToExecutable()
{
    const std::string folder = GetExecutableDirectory();
    if (!folder.empty()) {
        [[maybe_unused]] const int result = chdir(folder.c_str());
    }
}

} // namespace Orvek
