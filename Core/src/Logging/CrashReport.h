#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ucontext.h>

#include "Logging/CrashReporter.h"

namespace Orvek {

class CrashFileWriter;
class CrashModuleTable;
struct LogEntry;

/// The text report "orvek_crash.txt": what a fault was and how it is written down.
namespace CrashReport {

inline constexpr uint32_t kAccessViolation = 0xC0000005u;
inline constexpr std::size_t kMaxFrames = 32;

/// A fault as the report describes it, in the exception codes debuggers know.
struct Fault {
    int signal = 0;
    int signalCode = 0; ///< si_code
    uint32_t exceptionCode = 0;
    uint64_t instructionAddress = 0; ///< where the fault happened
    uint64_t accessAddress = 0;      ///< si_addr: the address that was touched
    uint64_t stackPointer = 0;
    bool hasAccessDetails = false; ///< an access violation with a known direction
    bool isWrite = false;
    uint32_t threadId = 0;
};

/// Reads the fault out of a signal; context may be null (then no registers are known).
Fault DescribeFault(int signal, const siginfo_t* info, const ucontext_t* context);

/// Name of an exception code: "ACCESS_VIOLATION" and its siblings, "UNKNOWN" for the rest.
const char* ExceptionName(uint32_t code);
/// "SIGSEGV" and its siblings, "SIGNAL" for others.
const char* SignalName(int signal);
/// Symbolic si_code of a signal ("SEGV_MAPERR", "SI_USER"), "?" when unknown.
const char* SignalCodeName(int signal, int code);

/// One frame of the faulting thread's stack with what the symboliser found.
struct StackFrame {
    uint64_t programCounter = 0;
    uint64_t displacement = 0; ///< program counter minus the symbol's start
    uint32_t line = 0;
    bool hasSymbol = false;
    bool hasLine = false;
    char symbol[256] = {};
    char file[256] = {};
};

/// Everything the report is written from, gathered beforehand so writing cannot fail half-way.
struct Input {
    const char* time = "0000-00-00 00:00:00";
    CrashInfoProviders providers;
    const Fault* fault = nullptr;
    const CrashModuleTable* modules = nullptr;
    const StackFrame* frames = nullptr;
    std::size_t frameCount = 0;
    bool symbolsAvailable = true; ///< false: "(failed to initialize symbols)" instead of frames
    const LogEntry* logRing = nullptr;
    uint64_t logCount = 0;
    uint64_t logHead = 0;
};

/// Writes the whole report, from the banner to the closing line of equals signs.
void Write(CrashFileWriter& out, const Input& input);

/// Local time "YYYY-MM-DD HH:MM:SS" from Unix seconds and the UTC offset, without the C library's locks.
void FormatTime(int64_t unixSeconds, int64_t utcOffsetSeconds, char (&outText)[32]);

} // namespace CrashReport

} // namespace Orvek
