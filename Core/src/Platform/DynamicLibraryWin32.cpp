/*
 * Loads, searches and unloads DLLs for callers that hold UTF-8 names and untyped handles. Load
 * converts the name to UTF-16 and turns a system failure into text; Find and Unload take the
 * handle Load returned.
 */
#include "Platform/DynamicLibrarySteps.h"

#include <windows.h>

#include "Platform/Utf8Path.h"

namespace Orvek::DynamicLibrarySteps {

namespace {

std::string LastErrorText()
{
    // Read first, before another system call can overwrite the thread's last error.
    const DWORD code = ::GetLastError();
    wchar_t text[256] = {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                          text, 256, nullptr);
    std::string reason = Platform::Utf8FromWide(std::wstring_view(text, length));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    // A code without a system message is reported by number, as in "error 1234".
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

} // namespace

void* Load(const std::string& path, std::string& outError)
{
    const std::wstring wide = Platform::WideFromUtf8(path);
    if (wide.empty()) {
        outError = "not a UTF-8 name";
        return nullptr;
    }
    const HMODULE handle = ::LoadLibraryW(wide.c_str());
    if (handle == nullptr) {
        outError = LastErrorText();
    }
    return handle;
}

void* Find(void* handle, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

void Unload(void* handle) { ::FreeLibrary(static_cast<HMODULE>(handle)); }

} // namespace Orvek::DynamicLibrarySteps
