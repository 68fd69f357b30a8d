#include "Platform/ExecutablePath.h"

#include <cctype>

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
    if (parentEnd == 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        return path.substr(0, 3); // a drive's root keeps its separator: "C:" alone is that drive's current folder
    }
    return path.substr(0, parentEnd);
}

} // namespace Orvek
