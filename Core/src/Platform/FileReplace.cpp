#include "Platform/FileReplaceSteps.h"

#include <cerrno>
#include <cstring>

#include "Platform/Utf8Path.h"

namespace Orvek::FileReplaceSteps {

std::string Failure(const char* step, const std::filesystem::path& path, int error)
{
    return std::string(step) + " '" + Platform::PathToUtf8(path) + "': " + std::strerror(error);
}

bool WriteAll(int fd, std::string_view data, const FileReplaceCalls& calls)
{
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = calls.write(fd, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace Orvek::FileReplaceSteps
