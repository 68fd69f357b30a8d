#pragma once

#include <cstddef>
#include <ucontext.h>

#include "Logging/CrashReport.h"

struct Dwfl;

namespace Orvek {

/// Walks a thread's stack from a signal context (libunwind); allocates nothing.
/// Returns the number of frames filled, at most maxFrames; frame 0 is the faulting instruction.
std::size_t WalkStackFromContext(ucontext_t* context, CrashReport::StackFrame* outFrames, std::size_t maxFrames);

/// Symbol names (demangled) and source lines for program counters, from the process's own ELF and DWARF
/// data (libdw). Prepared at install time; lookups may allocate inside libdw, so they run last.
class CrashSymbolizer {
public:
    CrashSymbolizer() = default;
    ~CrashSymbolizer() { Release(); }
    CrashSymbolizer(const CrashSymbolizer&) = delete;
    CrashSymbolizer& operator=(const CrashSymbolizer&) = delete;

    /// Opens the symbol session over the modules loaded now; false when libdw cannot start.
    bool Prepare();
    /// Adds modules loaded since Prepare.
    void Refresh();
    bool IsReady() const { return m_Dwfl != nullptr; }
    /// Fills the frame's symbol, displacement and source line where they are known. Frames above the
    /// first hold return addresses, which are looked up one byte earlier to land in the calling line.
    void Symbolize(CrashReport::StackFrame& frame, bool isReturnAddress);
    void Release();

private:
    Dwfl* m_Dwfl = nullptr;
    char* m_DemangleBuffer = nullptr; // malloc'd: the demangler may grow it
    std::size_t m_DemangleSize = 0;
};

} // namespace Orvek
