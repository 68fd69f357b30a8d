/*
 * Opens files through the Win32 API for its sharing flags and wide paths, then wraps the handle in
 * a C runtime descriptor, which size and reads turn back into the handle.
 */
#include "Platform/ReadOnlyFileSteps.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "Platform/Utf8Path.h"

namespace Orvek::ReadOnlyFileSteps {

namespace {

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

} // namespace

int Open(const std::string& path)
{
    const HANDLE handle = ::CreateFileW(Platform::WideFromUtf8(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    // From here the descriptor owns the handle, so closing goes through _close and not
    // CloseHandle.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
    }
    return fd;
}

void Close(int descriptor) { ::_close(descriptor); }

int64_t Size(int descriptor)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(HandleOf(descriptor), &size)) {
        return -1;
    }
    return static_cast<int64_t>(size.QuadPart);
}

int64_t ReadOnce(int descriptor, uint64_t offset, void* buffer, std::size_t count)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile counts in 32 bits: a 4 GiB count would be cut to 0, so larger requests are served 1
    // GiB at a time.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(HandleOf(descriptor), buffer, want, &read, &position)) {
        // With an explicit position, a read starting at the end fails with this error instead of
        // giving 0 bytes.
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return read;
}

} // namespace Orvek::ReadOnlyFileSteps
