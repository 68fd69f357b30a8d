#include "Platform/FileReplace.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "Platform/FileReplaceSteps.h"

#include "Platform/SecureRandom.h"
#include "Platform/Utf8Path.h"

namespace Orvek {

namespace {

ssize_t SystemWrite(int fd, const void* data, std::size_t size)
{
    const unsigned int piece = size > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(size);
    return ::_write(fd, data, piece);
}
int SystemFlush(int fd) { return ::_commit(fd); }
/// Whether the replacement may only have met the file open in another process (or another replacement of it under
/// way): Windows refuses to replace a file that is open, even for a reader that allows its deletion.
bool HeldElsewhere(DWORD error, const std::wstring& to)
{
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

int SystemRename(const char* from, const char* to)
{
    // Two players of one user save the same files: a file the other one holds for a moment is tried again, for up
    // to a second, where POSIX would replace it at once.
    constexpr ULONGLONG kPatienceMs = 1000;
    const std::wstring wideFrom = Platform::WideFromUtf8(from);
    const std::wstring wideTo = Platform::WideFromUtf8(to);
    if (wideFrom.empty() || wideTo.empty()) {
        errno = EINVAL; // not UTF-8: no other name is tried in its place
        return -1;
    }
    const ULONGLONG started = ::GetTickCount64();
    for (DWORD pause = 1;; pause = pause < 16 ? pause * 2 : pause) {
        // Write-through: the rename has reached the disk when the call returns, so no folder flush is needed.
        if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        const DWORD error = ::GetLastError();
        if (!HeldElsewhere(error, wideTo) || ::GetTickCount64() - started >= kPatienceMs) {
            errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES : EIO;
            return -1;
        }
        ::Sleep(pause);
    }
}

} // namespace

const FileReplaceCalls& SystemFileReplaceCalls()
{
    static const FileReplaceCalls sCalls{&SystemWrite, &SystemFlush, &SystemRename};
    return sCalls;
}

namespace FileReplaceSteps {

// Exclusive create: a name another writer made first is tried again with new letters.
int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& outTemporary)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint8_t random[6] = {};
        int error = 0;
        if (!Platform::FillSecureRandom(random, sizeof(random), error)) {
            errno = error;
            return -1;
        }
        std::string suffix = ".";
        for (const uint8_t byte : random) {
            suffix += kLetters[byte % (sizeof(kLetters) - 1)];
        }
        outTemporary = path;
        outTemporary += suffix + ".tmp";
        int fd = -1;
        const errno_t opened =
            ::_wsopen_s(&fd, outTemporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                        _SH_DENYWR, _S_IREAD | _S_IWRITE);
        if (opened == 0) {
            return fd;
        }
        if (opened != EEXIST) {
            errno = opened;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int Close(int fd) { return ::_close(fd); }

// The rename was write-through: it has reached the disk already.
bool FlushFolder(const std::filesystem::path&, const FileReplaceCalls&, std::string&) { return true; }

} // namespace FileReplaceSteps

} // namespace Orvek
