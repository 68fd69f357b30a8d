#include "Platform/ExecutablePath.h"

#include <windows.h>

#include <vector>

#include "Platform/Utf8Path.h"

namespace Orvek {

namespace {

/// The longest path the wide calls know, in UTF-16 units.
constexpr std::size_t kLongestPath = 32768;

} // namespace

std::string GetExecutableDirectory()
{
    // The wide call keeps every letter of the folder; the narrow one reads it in the ANSI code page. The buffer
    // grows until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        // A full buffer holds a truncated path.
        if (length < buffer.size()) {
            return ParentDirectoryOf(Platform::Utf8FromWide(std::wstring_view(buffer.data(), length)));
        }
        if (buffer.size() >= kLongestPath) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

void SetWorkingDirectoryToExecutable()
{
    const std::string folder = GetExecutableDirectory();
    if (!folder.empty()) {
        ::SetCurrentDirectoryW(Platform::WideFromUtf8(folder).c_str());
    }
}

// The player declares no long-path awareness: paths stay within the classic limit.
std::size_t MaxOpenablePathLength() { return MAX_PATH - 1; }

bool PathTooLongToOpen(const std::string& path)
{
    return Platform::WideFromUtf8(path).size() > MaxOpenablePathLength();
}

} // namespace Orvek
