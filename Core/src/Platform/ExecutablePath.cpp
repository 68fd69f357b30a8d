#include "Platform/ExecutablePath.h"

#include <climits>
#include <unistd.h>

namespace Orvek {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

std::string ParentDirectoryOf(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) {
        --end; // trailing separators belong to no component
    }
    while (end > 0 && !IsSeparator(path[end - 1])) {
        --end;
    }
    if (end == 0) {
        return {};
    }
    std::size_t parentEnd = end;
    while (parentEnd > 0 && IsSeparator(path[parentEnd - 1])) {
        --parentEnd;
    }
    if (parentEnd == 0) {
        return path.substr(0, 1); // the root itself
    }
    return path.substr(0, parentEnd);
}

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
