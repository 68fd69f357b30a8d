#pragma once

#include <cstdint>

namespace Orvek {

/// What the crash report asks the running game; each may be null, as may its result.
struct CrashInfoProviders {
    const char* (*gpuName)() = nullptr;       ///< "unknown" when missing
    const char* (*sceneName)() = nullptr;     ///< "none" when missing
    uint32_t (*entityCount)() = nullptr;      ///< the line is left out when missing
    const char* (*engineVersion)() = nullptr; ///< "unknown" when missing
};

/// Turns an uncaught fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) into "orvek_crash.dmp"
/// and "orvek_crash.txt" in the working directory, then lets the process die of the signal.
namespace CrashHandler {

/// Installs the fault handlers on an alternate signal stack, keeping the previous ones.
void Install();
/// Restores the handlers and signal stack that Install replaced.
void Uninstall();
/// Replaces all four providers by copy; pass an empty record to withdraw them.
void SetInfoProviders(const CrashInfoProviders& providers);
/// Whether the handlers are installed.
bool IsInstalled();

} // namespace CrashHandler

} // namespace Orvek
