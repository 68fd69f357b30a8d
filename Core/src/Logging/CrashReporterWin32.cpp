/*
 * Writes a minidump and a text report from the process-wide unhandled exception filter, then lets
 * Windows end the process. Install works out the file paths before it registers the filter, which
 * reads them and the providers from file statics. At a crash the filter runs on the faulting
 * thread and writes the dump first, so a failure in the longer report cannot cost it. The report
 * is then streamed in order: header, exception, stack trace and recent log lines.
 */
#include "Logging/CrashReporter.h"

// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "Logging/CrashFilePaths.h"
#include "Logging/LoggerClass.h"
#include "Platform/RegularFile.h"

namespace Orvek::CrashHandler {

namespace {

// What Uninstall puts back; null stands for the system's default handling. The filter here does
// not call it.
LPTOP_LEVEL_EXCEPTION_FILTER sPreviousFilter = nullptr;
bool sInstalled = false;
CrashInfoProviders sProviders;
CrashFilePaths sFiles;

// Bounds the trace, so runaway recursion or a damaged stack yields at most 32 lines.
constexpr int kMaxFrames = 32;
// Applies only to the thread that calls Install, as SetThreadStackGuarantee works per thread.
constexpr ULONG kOverflowReserveBytes = 256 * 1024;

// The report prints the number beside the name, so a code missing here can still be identified: a
// C++ throw, 0xE06D7363, shows as UNKNOWN with its code.
const char* ExceptionName(DWORD code)
{
    switch (code) {
    case 0x80000002u: return "DATATYPE_MISALIGNMENT";
    case 0x80000003u: return "BREAKPOINT";
    case 0xC0000005u: return "ACCESS_VIOLATION";
    case 0xC000001Du: return "ILLEGAL_INSTRUCTION";
    case 0xC000008Cu: return "ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008Eu: return "FLOAT_DIVIDE_BY_ZERO";
    case 0xC0000091u: return "FLOAT_OVERFLOW";
    case 0xC0000094u: return "INT_DIVIDE_BY_ZERO";
    case 0xC0000095u: return "INT_OVERFLOW";
    case 0xC00000FDu: return "STACK_OVERFLOW";
    default: return "UNKNOWN";
    }
}

// Covers a missing provider, a null result and an empty string alike, so the %s that receives the
// result never gets null.
const char* OrFallback(const char* (*provider)(), const char* fallback)
{
    const char* value = provider ? provider() : nullptr;
    return value && value[0] != '\0' ? value : fallback;
}

const char* AfterLastBackslash(const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

/// The module holding address without touching its reference count; false when none does.
bool FindModule(DWORD64 address, HMODULE& outModule, char* outName, DWORD nameSize)
{
    // With the from-address flag the name parameter carries an address instead, which may lie
    // anywhere inside the module.
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(address), &outModule)) {
        return false;
    }
    // Wide, then UTF-8 like every other line of the report: the narrow name would lose letters beyond the
    // ANSI code page. Both stay on the stack, as everything else in a crash handler.
    wchar_t wide[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(outModule, wide, MAX_PATH);
    // From here on the result is true even if the name stays empty: the module is known and its
    // base can still be used for an offset. A length of MAX_PATH means the path was cut off, so it
    // is dropped.
    outName[0] = '\0';
    if (length == 0 || length >= MAX_PATH) {
        return true;
    }
    // The length leaves out the terminator, so the conversion writes none and one byte is held
    // back for it. With a buffer of 128, up to 127 bytes fit; a longer name makes the call return
    // 0 and leaves the name empty.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), outName,
                                            static_cast<int>(nameSize) - 1, nullptr, nullptr);
    outName[bytes > 0 ? bytes : 0] = '\0';
    return true;
}

/// Opens path for writing without following a link planted at it; -1 when it cannot be.
int CreateReportFile(const std::filesystem::path& path) { return CreateFileNoFollow(path); }

void WriteDump(EXCEPTION_POINTERS* exception)
{
    const int fd = CreateReportFile(sFiles.dump);
    if (fd < 0) {
        return; // no dump, without a message
    }
    MINIDUMP_EXCEPTION_INFORMATION info{};
    // The filter runs on the thread that faulted, so the current id is the right one. The
    // exception pointers belong to this same process, hence ClientPointers is FALSE.
    info.ThreadId = ::GetCurrentThreadId();
    info.ExceptionPointers = exception;
    info.ClientPointers = FALSE;
    ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), reinterpret_cast<HANDLE>(::_get_osfhandle(fd)),
                        MiniDumpNormal, &info, nullptr, nullptr);
    ::_close(fd);
}

void WriteLogLines(FILE* file)
{
    std::fputs("Last Log Lines:\n", file);
    uint64_t count = 0;
    uint64_t head = 0;
    const LogEntry* ring = Logger::Get().GetRecentEntries(count, head);
    // The count can exceed the ring once old entries have been overwritten; only kRingSize of them
    // remain.
    count = count > Logger::kRingSize ? Logger::kRingSize : count;
    if (!ring || count == 0) {
        std::fputs("  (no log entries)\n", file);
        return;
    }
    // A ring that is not yet full starts at slot 0; a full one has its oldest entry at head. With
    // a ring of 4, a count of 3 prints slots 0, 1, 2, while a count of 10 with head 10 prints 2,
    // 3, 0, 1.
    const uint64_t first = count < Logger::kRingSize ? 0 : head % Logger::kRingSize;
    for (uint64_t i = 0; i < count; ++i) {
        const LogEntry& entry = ring[(first + i) % Logger::kRingSize];
        char text[sizeof(entry.text)];
        // Another thread may be writing the slot right now; never run past it.
        std::memcpy(text, entry.text, sizeof(text));
        text[sizeof(text) - 1] = '\0';
        // No newline is added, so each entry has to bring its own.
        std::fprintf(file, "  %s", text);
    }
}

} // namespace

void WriteStackTrace(FILE* file, const CONTEXT& faultContext)
{
    const HANDLE process = ::GetCurrentProcess();
    // Deferred: a module's symbols are read when the walk reaches it. Read at once, every module's are, under
    // Wine the host's libraries too (the software renderer's LLVM): that kept a crashed player alive for minutes.
    ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_DEFERRED_LOADS);
    // TRUE registers the modules already loaded, which the symbol and module-base lookups below
    // depend on.
    if (!::SymInitialize(process, nullptr, TRUE)) {
        std::fputs("  (failed to initialize symbols)\n", file);
        return;
    }
    CONTEXT context = faultContext; // the walk changes it
    STACKFRAME64 frame{};
    // The walk is seeded from the registers at the fault, not the current ones, which would show
    // this handler's own frames.
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    for (int number = 0; number < kMaxFrames; ++number) {
        if (!::StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, ::GetCurrentThread(), &frame, &context, nullptr,
                           SymFunctionTableAccess64, SymGetModuleBase64, nullptr) ||
            frame.AddrPC.Offset == 0) {
            break;
        }
        const DWORD64 pc = frame.AddrPC.Offset;
        // SYMBOL_INFO ends in a one-character name array, and the extra 256 bytes give the name
        // room to run on. MaxNameLen limits it to fit, and alignas makes the cast below valid.
        alignas(SYMBOL_INFO) char symbolBuffer[sizeof(SYMBOL_INFO) + 256] = {};
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolBuffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 255;
        DWORD64 displacement = 0;
        const bool hasSymbol = ::SymFromAddr(process, pc, &displacement, symbol) != FALSE;
        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof(line);
        DWORD lineDisplacement = 0;
        const bool hasLine = hasSymbol && ::SymGetLineFromAddr64(process, pc, &lineDisplacement, &line) != FALSE;
        char moduleName[128] = "???";
        HMODULE module = nullptr;
        if (!FindModule(pc, module, moduleName, sizeof(moduleName))) {
            std::strcpy(moduleName, "???");
        }
        // Detail falls back in three steps: symbol with file and line, symbol with module, then
        // bare address with module. Displacement is the distance from the symbol's start, so code
        // 0x1C bytes into Update prints as "Update + 0x1C".
        if (hasLine) {
            std::fprintf(file, "  [%2d] %s + 0x%llX  (%s:%lu)\n", number, symbol->Name,
                         static_cast<unsigned long long>(displacement), AfterLastBackslash(line.FileName),
                         static_cast<unsigned long>(line.LineNumber));
        } else if (hasSymbol) {
            std::fprintf(file, "  [%2d] %s + 0x%llX  (%s)\n", number, symbol->Name,
                         static_cast<unsigned long long>(displacement), AfterLastBackslash(moduleName));
        } else {
            std::fprintf(file, "  [%2d] 0x%016llX  (%s)\n", number, static_cast<unsigned long long>(pc),
                         AfterLastBackslash(moduleName));
        }
    }
    ::SymCleanup(process);
}

LONG WINAPI UnhandledExceptionFilter(EXCEPTION_POINTERS* exception)
{
    WriteDump(exception);
    const int fd = CreateReportFile(sFiles.report);
    // A text file for the system's editors: each newline is written as CR LF.
    FILE* file = fd >= 0 && ::_setmode(fd, _O_TEXT) != -1 ? ::_fdopen(fd, "w") : nullptr;
    // Covers a refused file, a failed mode change and a failed _fdopen. In the last two the
    // descriptor is still owned here and must be closed; after success fclose closes it.
    if (file == nullptr) {
        if (fd >= 0) {
            ::_close(fd);
        }
        return EXCEPTION_EXECUTE_HANDLER;
    }
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char time[32];
    std::snprintf(time, sizeof(time), "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);

    std::fputs("========== ORVEK CRASH REPORT ==========\n", file);
    std::fprintf(file, "Time:       %s\n", time);
    std::fprintf(file, "Version:    %s\n", OrFallback(sProviders.engineVersion, "unknown"));
    std::fputs("Platform:   Windows\n", file);
    std::fprintf(file, "GPU:        %s\n", OrFallback(sProviders.gpuName, "unknown"));
    std::fprintf(file, "Scene:      %s\n", OrFallback(sProviders.sceneName, "none"));
    if (sProviders.entityCount) {
        std::fprintf(file, "Entities:   %u\n", sProviders.entityCount());
    }
    std::fputs("\n", file);

    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto address = reinterpret_cast<DWORD64>(record.ExceptionAddress);
    std::fprintf(file, "Exception:  %s (0x%08lX)\n", ExceptionName(record.ExceptionCode),
                 static_cast<unsigned long>(record.ExceptionCode));
    std::fprintf(file, "Address:    0x%016llX\n", static_cast<unsigned long long>(address));
    char moduleName[256] = {};
    HMODULE module = nullptr;
    // A module handle is its load address, so the difference is an offset that stays comparable
    // between runs. An address of 0x7FF612341234 in a module loaded at 0x7FF612340000 prints as +
    // 0x1234.
    if (FindModule(address, module, moduleName, sizeof(moduleName))) {
        std::fprintf(file, "Module:     %s + 0x%llX\n", AfterLastBackslash(moduleName),
                     static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
    }
    // The parameters are read only when the record says it has them. The second is the memory
    // address that was accessed, whereas "Address" above is the instruction that did it.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        std::fprintf(file, "Details:    %s of 0x%016llX\n", record.ExceptionInformation[0] == 0 ? "read" : "write",
                     static_cast<unsigned long long>(record.ExceptionInformation[1]));
    }
    std::fputs("\nStack Trace:\n", file);
    WriteStackTrace(file, *exception->ContextRecord);
    std::fputs("\n", file);
    WriteLogLines(file);
    std::fputs("=========================================\n", file);
    std::fclose(file);
    // Ends the search for a handler, so Windows terminates the process.
    return EXCEPTION_EXECUTE_HANDLER;
}

void Install(const std::string& folder)
{
    // A repeated call would save this filter as its own predecessor. It also means a new folder
    // takes effect only after Uninstall.
    if (sInstalled) {
        return;
    }
    sFiles = CrashFilesIn(folder);
    sPreviousFilter = ::SetUnhandledExceptionFilter(&UnhandledExceptionFilter);
    // After a stack overflow the filter runs on what is left of the faulting thread's stack: without a reserve
    // the dump and the symbol walk overflow it again and the process ends without a report.
    ULONG reserve = kOverflowReserveBytes;
    ::SetThreadStackGuarantee(&reserve);
    sInstalled = true;
}

void Uninstall()
{
    // Without this check, an unmatched call would replace whatever filter is active with a null
    // one.
    if (!sInstalled) {
        return;
    }
    ::SetUnhandledExceptionFilter(sPreviousFilter);
    sPreviousFilter = nullptr;
    sInstalled = false;
}

// Independent of Install, and the record outlives Uninstall. The functions are called on the
// crashing thread, from inside the filter.
void SetInfoProviders(const CrashInfoProviders& providers) { sProviders = providers; }

bool IsInstalled() { return sInstalled; }

} // namespace Orvek::CrashHandler
