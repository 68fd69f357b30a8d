/*
 * Owns one loader handle; a null handle means nothing is open.
 */
#include "Platform/DynamicLibrary.h"

#include "Platform/DynamicLibrarySteps.h"

namespace Orvek {

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const std::string& path)
{
    // Closing first means a failed load leaves nothing open, not the earlier library.
    Close();
    m_Handle = DynamicLibrarySteps::Load(path, m_Error);
    if (m_Handle == nullptr) {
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
    return DynamicLibrarySteps::Find(m_Handle, name);
}

void DynamicLibrary::Close()
{
    if (m_Handle != nullptr) {
        DynamicLibrarySteps::Unload(m_Handle);
        // Lets Close run again, as the destructor does, without unloading twice.
        m_Handle = nullptr;
    }
}

} // namespace Orvek
