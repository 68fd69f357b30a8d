#include "Platform/RegularFileSteps.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <string>

namespace Orvek::RegularFileSteps {

namespace {

HANDLE HandleOf(OpenFile file) { return reinterpret_cast<HANDLE>(file); }

OpenFile FileOf(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<OpenFile>(handle); }

/// The system's reason for the last failure, or empty when it gave none.
std::string ErrorDetail(DWORD error) { return error != 0 ? "error " + std::to_string(error) : std::string(); }

/// A disk file that is neither a folder nor a link: devices ("CON", "NUL"), pipes and folders are not.
bool IsRegular(HANDLE handle, bool& outIsLink)
{
    outIsLink = false;
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    outIsLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

/// A name Windows keeps for a device in every folder ("CON", "nul.txt", "COM1.png"), or the device namespace
/// ("\\.\pipe\x"): opening one reaches the device (a console waits for input, a pipe's server sees a client),
/// so such a path is refused before it is opened.
bool NamesADevice(const std::filesystem::path& path)
{
    const std::wstring text = path.wstring();
    if (text.size() >= 4 && (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/') &&
        text[2] == L'.' && (text[3] == L'\\' || text[3] == L'/')) {
        return true;
    }
    std::wstring stem = path.filename().wstring();
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') {
        stem.pop_back(); // "CON .txt" is the console too
    }
    for (wchar_t& c : stem) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (stem == device) {
            return true;
        }
    }
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

} // namespace

OpenFile OpenForReading(const std::filesystem::path& path, FileReadStatus& outStatus, std::string& outDetail)
{
    if (NamesADevice(path)) {
        outStatus = FileReadStatus::NotRegularFile;
        return kNoFile;
    }
    // Backup semantics let a folder open too, so it is refused as what it is rather than as a read error.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        return FileOf(handle);
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
        outStatus = FileReadStatus::NotFound;
    } else if (error == ERROR_PIPE_BUSY) {
        outStatus = FileReadStatus::NotRegularFile;
    } else {
        outStatus = FileReadStatus::ReadError;
        outDetail = ErrorDetail(error);
    }
    return kNoFile;
}

FileReadStatus Inspect(OpenFile file, uint64_t& outSize, std::string& outDetail)
{
    // A link was followed by the open, and the file it reached is what counts.
    bool isLink = false;
    if (!IsRegular(HandleOf(file), isLink) && !isLink) {
        return FileReadStatus::NotRegularFile;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(HandleOf(file), &size)) {
        outDetail = ErrorDetail(::GetLastError());
        return FileReadStatus::ReadError;
    }
    outSize = static_cast<uint64_t>(size.QuadPart);
    return FileReadStatus::Ok;
}

int64_t ReadOnce(OpenFile file, void* buffer, std::size_t count, std::string& outDetail)
{
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(HandleOf(file), buffer, want, &got, nullptr)) {
        outDetail = ErrorDetail(::GetLastError());
        return -1;
    }
    return got;
}

void Close(OpenFile file) { ::CloseHandle(HandleOf(file)); }

OpenFile OpenForWriting(const std::filesystem::path& path)
{
    if (NamesADevice(path)) {
        errno = EEXIST;
        return kNoFile;
    }
    // Opening the reparse point itself refuses to follow a link; the file is emptied only once it is known to be a
    // regular file of its own.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ::GetLastError() == ERROR_ACCESS_DENIED && std::filesystem::is_directory(path) ? EISDIR : EACCES;
    }
    return FileOf(handle);
}

bool IsOwnRegularFile(OpenFile file, int& outError)
{
    bool isLink = false;
    if (!IsRegular(HandleOf(file), isLink)) {
        outError = isLink ? ELOOP : EEXIST;
        return false;
    }
    return true;
}

int HandOverForWriting(OpenFile file)
{
    const HANDLE handle = HandleOf(file);
    if (!::SetEndOfFile(handle)) {
        ::CloseHandle(handle);
        errno = EIO;
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

} // namespace Orvek::RegularFileSteps
