#include "Assets/ContentPath.h"

#include <algorithm>

#include "Platform/Utf8Path.h"

namespace Orvek::Assets {

std::filesystem::path ContentPathToFsPath(const std::string& storedPath)
{
    std::string converted = storedPath;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    // Stored paths are UTF-8; on Windows they become UTF-16 here, and bytes that are not UTF-8 an empty path.
    return Platform::PathFromUtf8(converted);
}

bool IsInsideContentRoot(const std::string& storedPath)
{
    if (storedPath.empty()) {
        return false;
    }
    const std::filesystem::path path = ContentPathToFsPath(storedPath);
    if (path.empty()) {
        return false; // not UTF-8: no other name stands in for it
    }
    // "C:/x" has no root name on POSIX but is still a Windows absolute path; a UNC path (\\server\share) and
    // "\x" have a root directory once the backslashes are turned; a colon anywhere names a drive ("C:x") or an
    // alternate data stream ("a:b") on Windows.
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory() ||
        storedPath.find(':') != std::string::npos) {
        return false;
    }
    int depth = 0;
    for (const auto& element : path.lexically_normal()) {
        const std::string name = Platform::PathToUtf8(element);
        if (name == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!name.empty() && name != ".") {
            ++depth;
        }
    }
    return true;
}

std::filesystem::path ResolveContentPath(const std::filesystem::path& root, const std::string& storedPath)
{
    if (!IsInsideContentRoot(storedPath)) {
        return {};
    }
    return root / ContentPathToFsPath(storedPath).lexically_normal();
}

std::string NormalizeContentPath(const std::string& storedPath)
{
    if (!IsInsideContentRoot(storedPath)) {
        return {};
    }
    std::string normal = Platform::PathToUtf8(ContentPathToFsPath(storedPath).lexically_normal(), true);
    // "a/" names the folder a; one spelling keeps one key per file.
    if (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal.empty() ? "." : normal;
}

} // namespace Orvek::Assets
