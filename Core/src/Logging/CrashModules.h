#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvek {

/// A file mapped into the process: the span from its first to its last mapping.
struct CrashModule {
    uint64_t base = 0; ///< start of the file's first mapping (its load address)
    uint64_t end = 0;  ///< end of the file's last mapping
    uint32_t nameOffset = 0;
};

/// The process's mapped files read from a maps listing, in fixed storage so a fault handler can fill it.
class CrashModuleTable {
public:
    static constexpr std::size_t kMaxModules = 1024;
    static constexpr std::size_t kNamePoolSize = 128 * 1024;

    /// Reads /proc/self/maps; false when it cannot be opened.
    bool LoadFromSelf();
    /// Reads a maps listing from an open descriptor (tests pass a file).
    bool LoadFromDescriptor(int fd);
    /// Adds one line of a maps listing (without newline).
    void AddMapsLine(const char* line, std::size_t length);
    void Clear();

    std::size_t Count() const { return m_Count; }
    const CrashModule& At(std::size_t index) const { return m_Modules[index]; }
    /// The module holding the address, or null.
    const CrashModule* Find(uint64_t address) const;
    /// The module's full path.
    const char* PathOf(const CrashModule& module) const { return m_Names + module.nameOffset; }

    /// Remembers the address whose mapping the next load should find (the faulting stack pointer).
    void SetMappingProbe(uint64_t address)
    {
        m_ProbeAddress = address;
        m_ProbeStart = m_ProbeEnd = 0;
    }
    /// The start and end of whatever mapping (file or anonymous) holds the address, found by the last load for the
    /// probe address.
    bool FindMapping(uint64_t address, uint64_t& outStart, uint64_t& outEnd) const;

private:
    CrashModule m_Modules[kMaxModules];
    std::size_t m_Count = 0;
    char m_Names[kNamePoolSize];
    std::size_t m_NamesUsed = 0;
    // The stack mapping is anonymous, so the span of the mapping that holds the probe is kept aside.
    uint64_t m_ProbeAddress = 0;
    uint64_t m_ProbeStart = 0;
    uint64_t m_ProbeEnd = 0;
};

/// File name after the last '/' or '\\'.
const char* BaseNameOf(const char* path);

} // namespace Orvek
