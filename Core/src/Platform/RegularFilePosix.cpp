#include "Platform/RegularFileSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Orvek::RegularFileSteps {

OpenFile OpenForReading(const std::filesystem::path& path, FileReadStatus& outStatus, std::string& outDetail)
{
    // O_NONBLOCK keeps the open of a FIFO without writer from waiting; regular files ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        return fd;
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
        outStatus = FileReadStatus::NotFound;
    } else if (error == ENXIO) { // a FIFO or socket nobody serves
        outStatus = FileReadStatus::NotRegularFile;
    } else {
        outStatus = FileReadStatus::ReadError;
        outDetail = std::strerror(error);
    }
    return kNoFile;
}

FileReadStatus Inspect(OpenFile file, uint64_t& outSize, std::string& outDetail)
{
    struct stat info {};
    if (::fstat(static_cast<int>(file), &info) != 0) {
        outDetail = std::strerror(errno);
        return FileReadStatus::ReadError;
    }
    if (!S_ISREG(info.st_mode)) {
        return FileReadStatus::NotRegularFile;
    }
    outSize = static_cast<uint64_t>(info.st_size);
    return FileReadStatus::Ok;
}

int64_t ReadOnce(OpenFile file, void* buffer, std::size_t count, std::string& outDetail)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(file), buffer, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            outDetail = std::strerror(errno);
        }
        return got;
    }
}

void Close(OpenFile file) { ::close(static_cast<int>(file)); }

OpenFile OpenForWriting(const std::filesystem::path& path)
{
    // O_NOFOLLOW refuses a link at the last component; O_NONBLOCK keeps a planted FIFO from blocking the open.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    return fd >= 0 ? fd : kNoFile;
}

bool IsOwnRegularFile(OpenFile file, int& outError)
{
    // A link at the path was refused by the open itself.
    struct stat info {};
    if (::fstat(static_cast<int>(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        outError = EEXIST;
        return false;
    }
    return true;
}

int HandOverForWriting(OpenFile file)
{
    // Emptied by the open already. Writes that follow should block as usual.
    const int fd = static_cast<int>(file);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace Orvek::RegularFileSteps
