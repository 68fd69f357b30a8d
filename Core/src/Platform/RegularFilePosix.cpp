#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Logging/Logger.h"

namespace Orvek {

namespace {

/// Closes the descriptor on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

FileReadStatus Refuse(const std::filesystem::path& path, FileReadStatus status, const char* detail = nullptr)
{
    if (status != FileReadStatus::NotFound) {
        ORVEK_LOG_WARN(ASSET, "Cannot read %s: %s%s%s", path.c_str(), DescribeFileRead(status),
                       detail != nullptr ? " — " : "", detail != nullptr ? detail : "");
    }
    return status;
}

template <typename Buffer>
FileReadStatus ReadInto(const std::filesystem::path& path, Buffer& outBytes, uint64_t maxBytes)
{
    outBytes.clear();
    Descriptor file;
    // O_NONBLOCK keeps the open of a FIFO without writer from waiting; regular files ignore it.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Refuse(path, FileReadStatus::NotFound);
        }
        if (error == ENXIO) { // a FIFO or socket nobody serves
            return Refuse(path, FileReadStatus::NotRegularFile);
        }
        return Refuse(path, FileReadStatus::ReadError, std::strerror(error));
    }
    // The kind is checked on the open file, so nothing can be swapped in between check and read.
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        return Refuse(path, FileReadStatus::ReadError, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(path, FileReadStatus::NotRegularFile);
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > maxBytes) {
        ORVEK_LOG_WARN(ASSET, "Cannot read %s: file too large (%llu bytes, limit %llu)", path.c_str(),
                       static_cast<unsigned long long>(size), static_cast<unsigned long long>(maxBytes));
        return FileReadStatus::TooLarge;
    }
    outBytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < outBytes.size()) {
        const ssize_t got = ::read(file.fd, reinterpret_cast<char*>(outBytes.data()) + done, outBytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            outBytes.clear();
            return Refuse(path, FileReadStatus::ReadError, std::strerror(error));
        }
        if (got == 0) {
            break; // shrunk while being read: keep what is there
        }
        done += static_cast<size_t>(got);
    }
    outBytes.resize(done);
    return FileReadStatus::Ok;
}

} // namespace

FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::string& outBytes, uint64_t maxBytes)
{
    return ReadInto(path, outBytes, maxBytes);
}

FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& outBytes, uint64_t maxBytes)
{
    return ReadInto(path, outBytes, maxBytes);
}

int CreateFileNoFollow(const std::filesystem::path& path)
{
    // O_NOFOLLOW refuses a link at the last component; O_NONBLOCK keeps a planted FIFO from blocking the open.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    // Writes that follow should block as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace Orvek
