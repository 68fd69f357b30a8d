#pragma once

#include <cstdint>
#include <string>

namespace Orvek {

/// What the crash report asks the running game; each may be null, as may its result.
struct CrashInfoProviders {
    const char* (*gpuName)() = nullptr;       ///< "unknown" when missing
    const char* (*sceneName)() = nullptr;     ///< "none" when missing
    uint32_t (*entityCount)() = nullptr;      ///< the line is left out when missing
    const char* (*engineVersion)() = nullptr; ///< "unknown" when missing
};

/// Turns an uncaught fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) into "orvek_crash.dmp"
/// and "orvek_crash.txt" in the folder Install names, then lets the process die of the signal.
namespace CrashHandler {

/// Installs the fault handlers on an alternate signal stack, keeping the previous ones. The crash files go to
/// folder (UTF-8; empty: the working directory).
void Install(const std::string& folder = {});
/// Restores the handlers and signal stack that Install replaced.
void Uninstall();
/// Replaces all four providers by copy; pass an empty record to withdraw them.
void SetInfoProviders(const CrashInfoProviders& providers);
/// Whether the handlers are installed.
bool IsInstalled();

} // namespace CrashHandler

} // namespace Orvek
