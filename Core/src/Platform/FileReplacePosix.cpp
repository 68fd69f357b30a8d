#include "Platform/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "Platform/FileReplaceSteps.h"

namespace Orvek {

using FileReplaceSteps::Failure;
using FileReplaceSteps::WriteAll;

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

bool ReplaceFileDurably(const std::filesystem::path& path, std::string_view data, std::string& outError,
                        const FileReplaceCalls& calls)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored); // a failure shows at the open below

    // A name of this write's own: two writers of one file (two players sharing a save folder) must not
    // truncate or rename each other's half-written temporary.
    std::string pattern = path.string() + ".XXXXXX.tmp";
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    const std::filesystem::path temporary = pattern;
    if (fd < 0) {
        outError = Failure("cannot create", temporary, errno);
        return false;
    }
    (void)::fchmod(fd, 0644); // mkostemps makes it private; the file it replaces was not
    const auto abandon = [&](const char* step, int error) {
        outError = Failure(step, temporary, error);
        std::filesystem::remove(temporary, ignored);
        return false;
    };
    if (!WriteAll(fd, data, calls)) {
        const int error = errno;
        ::close(fd);
        return abandon("cannot write", error);
    }
    // Flushed before the rename: otherwise the new name may reach the disk before the bytes do.
    if (calls.fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return abandon("cannot flush", error);
    }
    if (::close(fd) != 0) {
        return abandon("cannot close", errno);
    }
    if (calls.rename(temporary.c_str(), path.c_str()) != 0) {
        return abandon("cannot rename", errno);
    }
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

} // namespace Orvek
