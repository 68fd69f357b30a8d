#pragma once

#include <string>

// The library's sequence is shared (DynamicLibrary.cpp); these are the loader calls of each system.
namespace Orvek::DynamicLibrarySteps {

/// The loaded library's handle, or null with outError set to the loader's reason.
void* Load(const std::string& path, std::string& outError);
void* Find(void* handle, const char* name);
void Unload(void* handle);

} // namespace Orvek::DynamicLibrarySteps
