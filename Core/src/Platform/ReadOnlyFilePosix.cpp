#include "Platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Orvek {

ReadOnlyFile::ReadOnlyFile(const std::string& path) : m_Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_Descriptor >= 0) {
        ::close(m_Descriptor);
    }
}

int64_t ReadOnlyFile::Size() const
{
    struct stat status {};
    if (m_Descriptor < 0 || ::fstat(m_Descriptor, &status) != 0) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, std::size_t count) const
{
    if (m_Descriptor < 0) {
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t read = ::pread(m_Descriptor, bytes + got, count - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return -1;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return static_cast<int64_t>(got);
}

} // namespace Orvek
