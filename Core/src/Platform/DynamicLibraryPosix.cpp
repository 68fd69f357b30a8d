#include "Platform/DynamicLibrarySteps.h"

#include <dlfcn.h>

namespace Orvek::DynamicLibrarySteps {

void* Load(const std::string& path, std::string& outError)
{
    dlerror(); // a stale reason must not be taken for this one
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        outError = reason != nullptr ? reason : "unknown loader error";
    }
    return handle;
}

void* Find(void* handle, const char* name) { return dlsym(handle, name); }

void Unload(void* handle) { dlclose(handle); }

} // namespace Orvek::DynamicLibrarySteps
