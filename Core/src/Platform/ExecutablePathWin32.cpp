#include "Platform/ExecutablePath.h"

#include <windows.h>

#include "Platform/Utf8Path.h"

namespace Orvek {

std::string GetExecutableDirectory()
{
    // The wide call keeps every letter of the folder; the narrow one reads it in the ANSI code page.
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A full buffer holds a truncated path.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return ParentDirectoryOf(Platform::Utf8FromWide(std::wstring_view(buffer, length)));
}

void SetWorkingDirectoryToExecutable()
{
    const std::string folder = GetExecutableDirectory();
    if (!folder.empty()) {
        ::SetCurrentDirectoryW(Platform::WideFromUtf8(folder).c_str());
    }
}

} // namespace Orvek
