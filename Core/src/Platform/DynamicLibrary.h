#pragma once

#include <string>

namespace Orvek {

/// A shared library loaded with every symbol bound at once and kept out of the global symbol table; closed
/// with the object. The caller decides which file is loaded: the path goes to the loader as given.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /// Loads path (closing a library opened before); false with Error() set when the loader refuses. Loading
    /// runs the library's initialisers.
    bool Open(const std::string& path);
    /// The address of an exported symbol; null when it is missing or nothing is open.
    void* Symbol(const char* name) const;
    /// Lets go of the library; the loader may keep it mapped (its statics then survive a reopening).
    void Close();
    bool IsOpen() const { return m_Handle != nullptr; }
    /// The loader's reason for the last failed Open; empty after a successful one.
    const std::string& Error() const { return m_Error; }

private:
    void* m_Handle = nullptr;
    std::string m_Error;
};

} // namespace Orvek
