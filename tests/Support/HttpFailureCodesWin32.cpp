#include "Support/HttpFailureCodes.h"

#include <winsock2.h>

#include <windows.h>

#include <winhttp.h>

namespace Orvek::Testing {

HttpFailureCodes ClientFailureCodes()
{
    // Wine's WinHTTP hands on the socket's own time-out code where Windows names its own.
    const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return {ERROR_WINHTTP_CANNOT_CONNECT, wine ? WSAETIMEDOUT : ERROR_WINHTTP_TIMEOUT};
}

} // namespace Orvek::Testing
