/*
 * Classifies a signal as a debugger-style exception code and writes the crash report text.
 * DescribeFault reads the signal info and the x86-64 registers into a Fault, using
 * ExceptionCodeFor to pick the code. Write then prints the header, the fault, the stack frames and
 * the last log lines from an Input filled beforehand, with the lookup tables supplying names.
 * Nothing is kept between calls; the last of the text stays in the CrashFileWriter's buffer until
 * that is flushed or closed.
 */
#include "Logging/CrashReport.h"

#include <cstdio>

#include "Logging/CrashFileWriter.h"
#include "Logging/CrashModules.h"
#include "Logging/LoggerClass.h"

namespace Orvek::CrashReport {

namespace {

struct CodeName {
    uint32_t code;
    const char* name;
};

constexpr CodeName kExceptionNames[] = {
    {0x80000002u, "DATATYPE_MISALIGNMENT"}, {0x80000003u, "BREAKPOINT"},
    {0xC0000005u, "ACCESS_VIOLATION"},      {0xC000001Du, "ILLEGAL_INSTRUCTION"},
    {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"}, {0xC000008Eu, "FLOAT_DIVIDE_BY_ZERO"},
    {0xC0000091u, "FLOAT_OVERFLOW"},        {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "INT_OVERFLOW"},          {0xC00000FDu, "STACK_OVERFLOW"},
};

// Exception codes for the signals; the ones not named above report as "UNKNOWN".
constexpr uint32_t kDatatypeMisalignment = 0x80000002u;
constexpr uint32_t kBreakpoint = 0x80000003u;
constexpr uint32_t kInPageError = 0xC0000006u;
constexpr uint32_t kIllegalInstruction = 0xC000001Du;
constexpr uint32_t kStackOverflow = 0xC00000FDu;
constexpr uint32_t kFatalAppExit = 0x40000015u; // what an abort() ends a process with elsewhere
constexpr uint32_t kUnknownFault = 0xE0000000u;

struct FpeCode {
    int siCode;
    uint32_t code;
};

// FPE_FLTUND, FPE_FLTRES and FPE_FLTINV get codes that kExceptionNames does not list, so the
// report shows them as UNKNOWN next to the number.
constexpr FpeCode kFpeCodes[] = {
    {FPE_INTDIV, 0xC0000094u}, {FPE_INTOVF, 0xC0000095u}, {FPE_FLTDIV, 0xC000008Eu}, {FPE_FLTOVF, 0xC0000091u},
    {FPE_FLTUND, 0xC0000093u}, {FPE_FLTRES, 0xC000008Fu}, {FPE_FLTINV, 0xC0000090u}, {FPE_FLTSUB, 0xC000008Cu},
};

// Numbers repeat between signals: SEGV_MAPERR and BUS_ADRALN are both 1, so an entry needs the
// signal as well as the code.
struct SignalCodeEntry {
    int signal; // 0: any signal
    int code;
    const char* name;
};

constexpr SignalCodeEntry kSignalCodes[] = {
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"},
    {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
    {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},
    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},
    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
    {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
    {SIGILL, ILL_COPROC, "ILL_COPROC"},
    {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
    {SIGFPE, FPE_FLTUND, "FPE_FLTUND"},
    {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},
    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
    {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},
    {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT"},
    {SIGTRAP, TRAP_TRACE, "TRAP_TRACE"},
    {0, SI_USER, "SI_USER"},
    {0, SI_KERNEL, "SI_KERNEL"},
    {0, SI_QUEUE, "SI_QUEUE"},
    {0, SI_TKILL, "SI_TKILL"},
};

struct SignalNameEntry {
    int signal;
    const char* name;
};

constexpr SignalNameEntry kSignalNames[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"},
};

// Page-fault error code bit for a write access (x86).
constexpr uint64_t kPageFaultWrite = 0x2;
// A fault this close below the stack pointer is the guard page of an exhausted stack.
constexpr uint64_t kStackGuardReach = 64 * 1024;

uint32_t ExceptionCodeFor(int signal, int code, uint64_t accessAddress, uint64_t stackPointer)
{
    switch (signal) {
    case SIGSEGV:
        // Takes addresses from 64 KiB below the stack pointer to 256 bytes above it as an
        // exhausted stack: for 0x7FFF0000 that is 0x7FFE0000 to 0x7FFF0100. Adding on the left
        // instead of subtracting on the right keeps a small stack pointer from wrapping. A stack
        // pointer of 0 means no registers were known, so the check is left out.
        if (stackPointer != 0 && accessAddress + kStackGuardReach >= stackPointer &&
            accessAddress <= stackPointer + 256) {
            return kStackOverflow;
        }
        return kAccessViolation;
    case SIGBUS: return code == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
    case SIGILL: return kIllegalInstruction;
    case SIGFPE:
        for (const FpeCode& entry : kFpeCodes) {
            if (entry.siCode == code) {
                return entry.code;
            }
        }
        return kUnknownFault;
    case SIGTRAP: return kBreakpoint;
    case SIGABRT: return kFatalAppExit;
    default: return kUnknownFault;
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    // Counts from 0000-03-01, so that the leap day is the last day of a year. Day 19782 traces to
    // day 8765 of era 5, year 23 and day 365 within it, month index 11, and comes out as
    // 2024-02-29.
    days += 719468;
    // An era is 400 years or 146097 days. The subtraction makes the division round down for
    // negative days: -1 gives era -1, not 0.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The corrections take out the leap days gathered so far, so dividing by 365 does not run
    // ahead into the next year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Index 0 is March, so 10 and 11 are January and February, which belong to the next calendar
    // year; hence the added 1 below.
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

const char* OrFallback(const char* (*provider)(), const char* fallback)
{
    // A missing provider, a null result and an empty string all lead to the fallback.
    const char* value = provider ? provider() : nullptr;
    return (value && value[0] != '\0') ? value : fallback;
}

void WriteFrames(CrashFileWriter& out, const Input& input)
{
    if (!input.symbolsAvailable) {
        out.Write("  (failed to initialize symbols)\n");
        return;
    }
    const std::size_t count = input.frameCount < kMaxFrames ? input.frameCount : kMaxFrames;
    for (std::size_t i = 0; i < count; ++i) {
        const StackFrame& frame = input.frames[i];
        const CrashModule* module = input.modules ? input.modules->Find(frame.programCounter) : nullptr;
        const char* moduleName = module ? BaseNameOf(input.modules->PathOf(*module)) : "???";
        const int number = static_cast<int>(i);
        // A source line is preferred to the module name; without a symbol only the raw address and
        // the module remain.
        if (frame.hasSymbol && frame.hasLine) {
            out.Printf("  [%2d] %s + 0x%llX  (%s:%lu)\n", number, frame.symbol,
                       static_cast<unsigned long long>(frame.displacement), BaseNameOf(frame.file),
                       static_cast<unsigned long>(frame.line));
        } else if (frame.hasSymbol) {
            out.Printf("  [%2d] %s + 0x%llX  (%s)\n", number, frame.symbol,
                       static_cast<unsigned long long>(frame.displacement), moduleName);
        } else {
            out.Printf("  [%2d] 0x%016llX  (%s)\n", number, static_cast<unsigned long long>(frame.programCounter),
                       moduleName);
        }
    }
}

void WriteLogLines(CrashFileWriter& out, const Input& input)
{
    out.Write("Last Log Lines:\n");
    const uint64_t count = input.logCount > Logger::kRingSize ? Logger::kRingSize : input.logCount;
    if (!input.logRing || count == 0) {
        out.Write("  (no log entries)\n");
        return;
    }
    // Prints oldest first. A ring that has not filled starts at slot 0; a full one starts at
    // logHead, so a head of 5 gives slot 5 to the end and then 0 to 4.
    const uint64_t first = count < Logger::kRingSize ? 0 : input.logHead % Logger::kRingSize;
    for (uint64_t i = 0; i < count; ++i) {
        const LogEntry& entry = input.logRing[(first + i) % Logger::kRingSize];
        char text[sizeof(entry.text)];
        // The ring may be written by another thread right now; never run past the slot.
        for (std::size_t c = 0; c < sizeof(text); ++c) {
            text[c] = entry.text[c];
        }
        // The slot may be caught half-written with no terminator, so the copy gets its own.
        text[sizeof(text) - 1] = '\0';
        out.Printf("  %s", text);
    }
}

} // namespace

Fault DescribeFault(int signal, const siginfo_t* info, const ucontext_t* context)
{
    Fault fault;
    fault.signal = signal;
    // Without info the code is 0, which counts as sent by a process further down, so the fault
    // gets no access details.
    fault.signalCode = info ? info->si_code : 0;
    fault.accessAddress = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    uint64_t errorCode = 0;
    // Without a context the stack pointer stays 0, which turns off the stack overflow check.
    if (context) {
        fault.instructionAddress = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
        fault.stackPointer = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
        errorCode = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_ERR]);
    }
    // Signals sent by a process (abort, kill) carry no fault address.
    const bool sentByProcess = fault.signalCode <= 0;
    if (sentByProcess) {
        fault.accessAddress = 0;
    }
    // Has to follow the clearing above, since the address decides between a stack overflow and an
    // access violation.
    fault.exceptionCode = ExceptionCodeFor(signal, fault.signalCode, fault.accessAddress, fault.stackPointer);
    // A stack overflow gets no details, as its code differs; neither does a SIGSEGV sent with
    // kill.
    if (fault.exceptionCode == kAccessViolation && !sentByProcess) {
        fault.hasAccessDetails = true;
        fault.isWrite = (errorCode & kPageFaultWrite) != 0;
    }
    return fault;
}

const char* ExceptionName(uint32_t code)
{
    for (const CodeName& entry : kExceptionNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "UNKNOWN";
}

const char* SignalName(int signal)
{
    for (const SignalNameEntry& entry : kSignalNames) {
        if (entry.signal == signal) {
            return entry.name;
        }
    }
    return "SIGNAL";
}

const char* SignalCodeName(int signal, int code)
{
    for (const SignalCodeEntry& entry : kSignalCodes) {
        if ((entry.signal == signal || entry.signal == 0) && entry.code == code) {
            return entry.name;
        }
    }
    return "?";
}

void FormatTime(int64_t unixSeconds, int64_t utcOffsetSeconds, char (&outText)[32])
{
    const int64_t local = unixSeconds + utcOffsetSeconds;
    int64_t days = local / 86400;
    int64_t secondsOfDay = local % 86400;
    // Division rounds toward zero, so a time before 1970 needs moving back a day: -1 becomes day
    // -1 and second 86399, which is 1969-12-31 23:59:59.
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    std::snprintf(outText, sizeof(outText), "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(secondsOfDay / 3600),
                  static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60));
}

void Write(CrashFileWriter& out, const Input& input)
{
    // Used when no fault was given, so the lines below print zeros instead of reading through
    // null.
    const Fault empty;
    const Fault& fault = input.fault ? *input.fault : empty;

    out.Write("========== ORVEK CRASH REPORT ==========\n");
    out.Printf("Time:       %s\n", input.time);
    out.Printf("Version:    %s\n", OrFallback(input.providers.engineVersion, "unknown"));
    out.Write("Platform:   Linux\n");
    out.Printf("GPU:        %s\n", OrFallback(input.providers.gpuName, "unknown"));
    out.Printf("Scene:      %s\n", OrFallback(input.providers.sceneName, "none"));
    if (input.providers.entityCount) {
        out.Printf("Entities:   %u\n", input.providers.entityCount());
    }
    out.Write("\n");

    out.Printf("Exception:  %s (0x%08lX)\n", ExceptionName(fault.exceptionCode),
               static_cast<unsigned long>(fault.exceptionCode));
    out.Printf("Signal:     %s (%d), code %d (%s)\n", SignalName(fault.signal), fault.signal, fault.signalCode,
               SignalCodeName(fault.signal, fault.signalCode));
    out.Printf("Address:    0x%016llX\n", static_cast<unsigned long long>(fault.instructionAddress));
    // The offset from the load address stays the same when the module is loaded elsewhere:
    // 0x7F0000001234 in a module at 0x7F0000000000 prints 0x1234.
    if (const CrashModule* module = input.modules ? input.modules->Find(fault.instructionAddress) : nullptr) {
        out.Printf("Module:     %s + 0x%llX\n", BaseNameOf(input.modules->PathOf(*module)),
                   static_cast<unsigned long long>(fault.instructionAddress - module->base));
    }
    if (fault.exceptionCode == kAccessViolation && fault.hasAccessDetails) {
        out.Printf("Details:    %s of 0x%016llX\n", fault.isWrite ? "write" : "read",
                   static_cast<unsigned long long>(fault.accessAddress));
    }

    out.Write("\n");
    out.Write("Stack Trace:\n");
    WriteFrames(out, input);
    out.Write("\n");

    WriteLogLines(out, input);
    out.Write("=========================================\n");
}

} // namespace Orvek::CrashReport
