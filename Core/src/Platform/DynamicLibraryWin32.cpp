#include "Platform/DynamicLibrary.h"

#include <windows.h>

#include "Platform/Utf8Path.h"

namespace Orvek {

namespace {

std::string LastErrorText()
{
    const DWORD code = ::GetLastError();
    char text[256] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                          text, sizeof(text), nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

} // namespace

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const std::string& path)
{
    Close();
    const std::wstring wide = Platform::WideFromUtf8(path);
    if (wide.empty()) {
        m_Error = "not a UTF-8 name";
        return false;
    }
    m_Handle = ::LoadLibraryW(wide.c_str());
    if (m_Handle == nullptr) {
        m_Error = LastErrorText();
        return false;
    }
    m_Error.clear();
    return true;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    if (m_Handle == nullptr || name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_Handle), name));
}

void DynamicLibrary::Close()
{
    if (m_Handle != nullptr) {
        ::FreeLibrary(static_cast<HMODULE>(m_Handle));
        m_Handle = nullptr;
    }
}

} // namespace Orvek
