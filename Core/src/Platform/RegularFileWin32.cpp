#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwctype>
#include <string>

#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"

namespace Orvek {

namespace {

/// Closes the handle on every path out.
struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FileHandle()
    {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};

FileReadStatus Refuse(const std::filesystem::path& path, FileReadStatus status, DWORD error = 0)
{
    if (status != FileReadStatus::NotFound) {
        if (error != 0) {
            ORVEK_LOG_WARN(ASSET, "Cannot read %s: %s — error %lu", Platform::PathToUtf8(path).c_str(),
                           DescribeFileRead(status), static_cast<unsigned long>(error));
        } else {
            ORVEK_LOG_WARN(ASSET, "Cannot read %s: %s", Platform::PathToUtf8(path).c_str(), DescribeFileRead(status));
        }
    }
    return status;
}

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

template <typename Buffer>
FileReadStatus ReadInto(const std::filesystem::path& path, Buffer& outBytes, uint64_t maxBytes)
{
    outBytes.clear();
    if (NamesADevice(path)) {
        return Refuse(path, FileReadStatus::NotRegularFile);
    }
    FileHandle file;
    // Backup semantics let a folder open too, so it is refused as what it is rather than as a read error.
    file.handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
            return Refuse(path, FileReadStatus::NotFound);
        }
        if (error == ERROR_PIPE_BUSY) {
            return Refuse(path, FileReadStatus::NotRegularFile);
        }
        return Refuse(path, FileReadStatus::ReadError, error);
    }
    // The kind is checked on the open file, so nothing can be swapped in between check and read; a link
    // was followed by the open, and the file it reached is what counts.
    bool isLink = false;
    if (!IsRegular(file.handle, isLink) && !isLink) {
        return Refuse(path, FileReadStatus::NotRegularFile);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.handle, &size)) {
        return Refuse(path, FileReadStatus::ReadError, ::GetLastError());
    }
    const uint64_t bytes = static_cast<uint64_t>(size.QuadPart);
    if (bytes > maxBytes) {
        ORVEK_LOG_WARN(ASSET, "Cannot read %s: file too large (%llu bytes, limit %llu)",
                       Platform::PathToUtf8(path).c_str(), static_cast<unsigned long long>(bytes),
                       static_cast<unsigned long long>(maxBytes));
        return FileReadStatus::TooLarge;
    }
    outBytes.resize(static_cast<size_t>(bytes));
    size_t done = 0;
    while (done < outBytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(outBytes.size() - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file.handle, reinterpret_cast<char*>(outBytes.data()) + done, want, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            outBytes.clear();
            return Refuse(path, FileReadStatus::ReadError, error);
        }
        if (got == 0) {
            break; // shrunk while being read: keep what is there
        }
        done += got;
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
    if (NamesADevice(path)) {
        errno = EEXIST;
        return -1;
    }
    // Opening the reparse point itself refuses to follow a link; the file is truncated only once it is known
    // to be a regular file of its own.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ::GetLastError() == ERROR_ACCESS_DENIED && std::filesystem::is_directory(path) ? EISDIR : EACCES;
        return -1;
    }
    bool isLink = false;
    if (!IsRegular(handle, isLink)) {
        ::CloseHandle(handle);
        errno = isLink ? ELOOP : EEXIST;
        return -1;
    }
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

} // namespace Orvek
