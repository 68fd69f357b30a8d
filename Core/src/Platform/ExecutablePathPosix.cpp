#include "Platform/ExecutablePath.h"

#include <climits>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Orvek {

namespace {

/// The path the program was started by, as the starter gave it (absolute, or relative to the first working
/// folder); empty when unknown.
std::string StartedAs()
{
    const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    return path != nullptr ? std::string(path) : std::string();
}

/// The file name part of a path.
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Whether the working folder holds the running executable under the name it was started by.
bool WorkingFolderHoldsExecutable()
{
    struct stat running {};
    struct stat here {};
    const std::string name = FileNameOf(StartedAs());
    return !name.empty() && stat("/proc/self/exe", &running) == 0 && stat(name.c_str(), &here) == 0 &&
           running.st_dev == here.st_dev && running.st_ino == here.st_ino;
}

} // namespace

std::string GetExecutableDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    // A full buffer may hold a truncated path.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof(buffer)) {
        return ParentDirectoryOf(std::string(buffer, static_cast<std::size_t>(length)));
    }
    // The system names no folder deeper than PATH_MAX; the working folder, once it is the executable's, still
    // opens every file below it by relative paths.
    if (length < 0 && errno == ENAMETOOLONG && WorkingFolderHoldsExecutable()) {
        return ".";
    }
    return {};
}

void SetWorkingDirectoryToExecutable()
{
    const std::string folder = GetExecutableDirectory();
    if (!folder.empty()) {
        [[maybe_unused]] const int result = chdir(folder.c_str());
        return;
    }
    // Too deep to be named: the folder of the path the program was started by (through links, or relative to
    // the folder it was started in, which is still the working one) is the same folder.
    const std::string started = StartedAs();
    const std::string parent = ParentDirectoryOf(started);
    if (!parent.empty()) {
        [[maybe_unused]] const int result = chdir(parent.c_str());
    }
}

std::size_t MaxOpenablePathLength() { return PATH_MAX - 1; }

bool PathTooLongToOpen(const std::string& path) { return path.size() > MaxOpenablePathLength(); }

} // namespace Orvek
