#include "Platform/Environment.h"

#include <windows.h>

#include "Platform/Utf8Path.h"

namespace Orvek::Platform {

std::string EnvironmentValue(const char* name)
{
    // The narrow block holds the ANSI code page's spelling: a folder under a user name beyond it is lost there.
    const std::wstring wideName = WideFromUtf8(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        if (length < value.size()) {
            value.resize(length);
            return Utf8FromWide(value);
        }
        value.resize(length); // the size it needs, its terminator included
    }
}

} // namespace Orvek::Platform
