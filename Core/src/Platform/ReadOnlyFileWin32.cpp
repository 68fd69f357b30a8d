#include "Platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "Platform/Utf8Path.h"

namespace Orvek {

namespace {

int OpenForReading(const std::string& path)
{
    const HANDLE handle = ::CreateFileW(Platform::WideFromUtf8(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
    }
    return fd;
}

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

} // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path) : m_Descriptor(OpenForReading(path)) {}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_Descriptor >= 0) {
        ::_close(m_Descriptor);
    }
}

int64_t ReadOnlyFile::Size() const
{
    LARGE_INTEGER size{};
    if (m_Descriptor < 0 || !::GetFileSizeEx(HandleOf(m_Descriptor), &size)) {
        return -1;
    }
    return static_cast<int64_t>(size.QuadPart);
}

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, std::size_t count) const
{
    if (m_Descriptor < 0) {
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        // The offset travels with each read, so readers on other threads never share a file position.
        const uint64_t at = offset + got;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(HandleOf(m_Descriptor), bytes + got, want, &read, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return -1;
        }
        if (read == 0) {
            break;
        }
        got += read;
    }
    return static_cast<int64_t>(got);
}

} // namespace Orvek
