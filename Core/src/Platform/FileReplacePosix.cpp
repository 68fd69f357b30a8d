#include "Platform/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Platform/FileReplaceSteps.h"

namespace Orvek {

namespace {

ssize_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SystemFsync(int fd) { return ::fsync(fd); }
int SystemRename(const char* from, const char* to) { return std::rename(from, to); }

} // namespace

const FileReplaceCalls& SystemFileReplaceCalls()
{
    static const FileReplaceCalls sCalls{&SystemWrite, &SystemFsync, &SystemRename};
    return sCalls;
}

namespace FileReplaceSteps {

int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& outTemporary)
{
    std::string pattern = path.string() + ".XXXXXX.tmp";
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    outTemporary = pattern;
    if (fd >= 0) {
        (void)::fchmod(fd, 0644); // mkostemps makes it private; the file it replaces was not
    }
    return fd;
}

int Close(int fd) { return ::close(fd); }

bool FlushFolder(const std::filesystem::path& folder, const FileReplaceCalls& calls, std::string& outError)
{
    // The rename itself lives in the folder; until that is flushed a power loss may undo it.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        outError = Failure("cannot open folder", folder, errno);
        return false;
    }
    const bool flushed = calls.fsync(folderFd) == 0;
    const int error = errno;
    ::close(folderFd);
    if (!flushed) {
        outError = Failure("cannot flush folder", folder, error);
        return false;
    }
    return true;
}

} // namespace FileReplaceSteps

} // namespace Orvek
