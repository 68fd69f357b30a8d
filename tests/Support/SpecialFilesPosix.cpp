/*
 * Makes FIFOs and symbolic links through POSIX and std::filesystem; a failure comes back as false
 * and not as an exception.
 */
#include "Support/SpecialFiles.h"

#include <sys/stat.h>

#include <system_error>

namespace Orvek::Testing {

bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// The target need not exist: a dangling link is also a success.
bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

bool MakeDirectorySymlink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
}

// Null, so a caller finds no reason to skip here.
const char* SpecialFilesMissing() { return nullptr; }

} // namespace Orvek::Testing
