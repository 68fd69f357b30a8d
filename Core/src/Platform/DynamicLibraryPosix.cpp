#include "Platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace Orvek {

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const std::string& path)
{
    Close();
    dlerror(); // a stale reason must not be taken for this one
    m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_Handle == nullptr) {
        const char* reason = dlerror();
        m_Error = reason != nullptr ? reason : "unknown loader error";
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
    return dlsym(m_Handle, name);
}

void DynamicLibrary::Close()
{
    if (m_Handle != nullptr) {
        dlclose(m_Handle);
        m_Handle = nullptr;
    }
}

} // namespace Orvek
