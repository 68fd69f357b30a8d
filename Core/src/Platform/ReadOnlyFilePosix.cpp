/*
 * Makes the reader's system calls on a plain descriptor, reporting failure as -1 and leaving the
 * repeat after a short read to the caller.
 */
#include "Platform/ReadOnlyFileSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Orvek::ReadOnlyFileSteps {

int Open(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

void Close(int descriptor) { ::close(descriptor); }

int64_t Size(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

int64_t ReadOnce(int descriptor, uint64_t offset, void* buffer, std::size_t count)
{
    for (;;) {
        const ssize_t read = ::pread(descriptor, buffer, count, static_cast<off_t>(offset));
        // A signal that arrives before any byte was read gives EINTR, which is no file error.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        return read;
    }
}

} // namespace Orvek::ReadOnlyFileSteps
