/*
 * Turns a fatal signal into a minidump and a text report, then lets the process die of that same
 * signal. Install prepares paths, the UTC offset, system facts, the symbol session and an
 * alternate stack in one static record, so the handler finds them ready. HandleFault admits a
 * single thread, loads the module table, writes the dump and only then the report, whose symbol
 * lookup may hang or fault. That lookup is a guarded phase: a second fault or an alarm jumps back
 * out of it and the report continues with whatever was resolved.
 */
#include "Logging/CrashReporter.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Logging/CrashFilePaths.h"
#include "Logging/CrashFileWriter.h"
#include "Logging/CrashModules.h"
#include "Logging/CrashReport.h"
#include "Logging/CrashStackWalk.h"
#include "Logging/LoggerClass.h"
#include "Logging/Minidump.h"
#include "Platform/RegularFile.h"

namespace Orvek {

namespace {

// The position in this array is also the index into HandlerState::previous, so Install and
// Uninstall must walk it in the same order.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);
// Room for the handler itself and for the symboliser, which runs on this stack too.
constexpr std::size_t kAltStackSize = 512 * 1024;
// A symboliser stuck on a lock the crash left held is given up after this long.
constexpr unsigned kSymbolizerSeconds = 5;

// Everything the handler touches is here, in static storage prepared by Install.
struct HandlerState {
    bool installed = false;
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack = {};
    // Null when no alternate stack could be set; Uninstall then leaves the thread's signal stack
    // alone.
    void* altStack = nullptr;
    CrashInfoProviders providers;
    CrashFilePaths files;
    int64_t utcOffsetSeconds = 0;
    Minidump::SystemFacts facts;
    CrashModuleTable modules;
    CrashReport::StackFrame frames[CrashReport::kMaxFrames];
    CrashSymbolizer symbolizer;
    sigjmp_buf recovery;
};

HandlerState sCrashHandlerState;
// Zero means no thread has faulted yet. It is never reset, because the first thread to claim it
// takes the process down.
std::atomic<pid_t> sHandlingThread{0};
// Nonzero only while recovery holds a valid jump target. The handlers read it while interrupting
// the code that sets it, hence volatile sig_atomic_t.
volatile sig_atomic_t sInGuardedPhase = 0;

void AddFaultSignals(sigset_t& set)
{
    for (int signal : kFaultSignals) {
        sigaddset(&set, signal);
    }
    sigaddset(&set, SIGALRM);
}

// Goes back to the default action first, so the exit status names the original signal and the
// raise does not enter HandleFault again.
void DieOfSignal(int signal)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Still blocked while the handler runs: the signal kills the process as soon as the handler returns.
    raise(signal);
}

void HandleWatchdog(int)
{
    if (sInGuardedPhase) {
        siglongjmp(sCrashHandlerState.recovery, 2);
    }
}

// libdw may fault or block on a lock the crash left held; either way the frames not reached stay raw.
void SymbolizeFrames(std::size_t frameCount)
{
    // Changed between sigsetjmp and siglongjmp: without volatile its value after the jump would be
    // indeterminate.
    volatile std::size_t next = 0;
    sigset_t guarded;
    sigemptyset(&guarded);
    AddFaultSignals(guarded);

    // Returns 0 on the first pass, 1 when HandleFault jumps back and 2 when the watchdog does;
    // both jumps take the else branch. The second argument saves the signal mask, so a jump also
    // undoes the unblocking below.
    if (sigsetjmp(sCrashHandlerState.recovery, 1) == 0) {
        struct sigaction watchdog = {};
        watchdog.sa_handler = HandleWatchdog;
        sigemptyset(&watchdog.sa_mask);
        sigaction(SIGALRM, &watchdog, nullptr);
        // Set once recovery is filled but before the signals are unblocked. The fault being
        // handled is still blocked here, and a repeat of it while blocked would kill the process
        // instead of reaching HandleFault.
        sInGuardedPhase = 1;
        pthread_sigmask(SIG_UNBLOCK, &guarded, nullptr);
        alarm(kSymbolizerSeconds);
        sCrashHandlerState.symbolizer.Refresh();
        while (next < frameCount) {
            // Frame 0 is the faulting instruction, the later ones are return addresses. The index
            // advances only after a frame is complete, so after a jump it names the frame that was
            // in progress.
            sCrashHandlerState.symbolizer.Symbolize(sCrashHandlerState.frames[next], next > 0);
            next = next + 1;
        }
    } else if (next < frameCount) {
        // The interrupted frame may be half filled, so only its program counter is kept. With 20
        // frames and a fault in frame 7, frames 0 to 6 keep their symbols, 7 is reset and 8 to 19
        // stay raw.
        const uint64_t pc = sCrashHandlerState.frames[next].programCounter;
        sCrashHandlerState.frames[next] = CrashReport::StackFrame{};
        sCrashHandlerState.frames[next].programCounter = pc;
    }
    alarm(0);
    sInGuardedPhase = 0;
    pthread_sigmask(SIG_BLOCK, &guarded, nullptr);
}

/// Creates one of the crash files without following a link planted at its name; a refusal is said on
/// stderr with write(2), the only output safe inside the handler.
int OpenCrashFile(const std::filesystem::path& path)
{
    const int fd = CreateFileNoFollow(path);
    if (fd < 0) {
        const char* why = errno == ELOOP ? ": it is a symbolic link\n" : ": it cannot be created as a regular file\n";
        const char* parts[] = {"Crash reporter: not writing ", path.c_str(), why};
        for (const char* part : parts) {
            [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, part, std::strlen(part));
        }
    }
    return fd;
}

void WriteDump(const CrashReport::Fault& fault, ucontext_t* context, pid_t thread)
{
    const int fd = OpenCrashFile(sCrashHandlerState.files.dump);
    if (fd < 0) {
        return;
    }
    Minidump::ThreadRecord record;
    record.threadId = static_cast<uint32_t>(thread);
    record.context = context;
    uint64_t mappingStart = 0;
    uint64_t mappingEnd = 0;
    // A stack pointer outside the known mappings leaves the stack range unset, and the dump is
    // still written. For a mapping from 0x10000, a pointer of 0x10100 starts the copy at 0x10080,
    // while 0x10040 is clamped to 0x10000.
    if (sCrashHandlerState.modules.FindMapping(fault.stackPointer, mappingStart, mappingEnd)) {
        // The red zone below the stack pointer holds live data too.
        const uint64_t start = fault.stackPointer - 128 >= mappingStart ? fault.stackPointer - 128 : mappingStart;
        // The cap cuts the far end, so the innermost frames, next to the stack pointer, are the
        // ones kept.
        const uint64_t end =
            mappingEnd - start > Minidump::kMaxStackBytes ? start + Minidump::kMaxStackBytes : mappingEnd;
        record.stackStart = start;
        record.stackSize = end - start;
    }
    Minidump::Write(fd, sCrashHandlerState.facts, fault, record, sCrashHandlerState.modules);
    ::close(fd);
}

void WriteReport(const CrashReport::Fault& fault, ucontext_t* context)
{
    const int fd = OpenCrashFile(sCrashHandlerState.files.report);
    if (fd < 0) {
        return;
    }
    // The raw walk comes first and allocates nothing, so the program counters are there even if
    // symbol lookup gets nowhere.
    const std::size_t frameCount = WalkStackFromContext(context, sCrashHandlerState.frames, CrashReport::kMaxFrames);
    const bool symbols = sCrashHandlerState.symbolizer.IsReady();
    if (symbols) {
        SymbolizeFrames(frameCount);
    }

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char timeText[32];
    CrashReport::FormatTime(now.tv_sec, sCrashHandlerState.utcOffsetSeconds, timeText);

    CrashReport::Input input;
    input.time = timeText;
    input.providers = sCrashHandlerState.providers;
    input.fault = &fault;
    input.modules = &sCrashHandlerState.modules;
    input.frames = sCrashHandlerState.frames;
    input.frameCount = frameCount;
    input.symbolsAvailable = symbols;
    input.logRing = Logger::Get().GetRecentEntries(input.logCount, input.logHead);

    CrashFileWriter out(fd);
    CrashReport::Write(out, input);
    out.Close();
}

void HandleFault(int signal, siginfo_t* info, void* rawContext)
{
    const pid_t thread = gettid();
    // Must precede the claim below, which would see this thread as owner and end the process. The
    // thread comparison keeps another faulting thread from jumping onto this one's stack.
    if (sInGuardedPhase && sHandlingThread.load() == thread) {
        siglongjmp(sCrashHandlerState.recovery, 1);
    }
    // On failure the exchange stores the current owner here, which tells a nested fault from one
    // on another thread.
    pid_t idle = 0;
    if (!sHandlingThread.compare_exchange_strong(idle, thread)) {
        if (idle == thread) {
            DieOfSignal(signal); // the handler itself faulted outside the guarded part
            return;
        }
        for (;;) {
            pause(); // another thread writes the report and ends the process
        }
    }

    auto* context = static_cast<ucontext_t*>(rawContext);
    const CrashReport::Fault fault = CrashReport::DescribeFault(signal, info, context);
    sCrashHandlerState.modules.SetMappingProbe(fault.stackPointer);
    sCrashHandlerState.modules.LoadFromSelf();
    WriteDump(fault, context, thread);
    WriteReport(fault, context);
    DieOfSignal(signal);
}

int64_t CurrentUtcOffset()
{
    const time_t now = time(nullptr);
    tm local{};
    return localtime_r(&now, &local) ? static_cast<int64_t>(local.tm_gmtoff) : 0;
}

} // namespace

namespace CrashHandler {

void Install(const std::string& folder)
{
    // A second call would record HandleFault itself as the previous handler, and Uninstall could
    // no longer restore the real one.
    if (sCrashHandlerState.installed) {
        return;
    }
    sCrashHandlerState.files = CrashFilesIn(folder);
    tzset();
    sCrashHandlerState.utcOffsetSeconds = CurrentUtcOffset();
    Minidump::GatherSystemFacts(sCrashHandlerState.facts);
    if (!sCrashHandlerState.symbolizer.Prepare()) {
        ORVEK_LOG_WARN(CORE, "CrashHandler: Symbols unavailable, crash reports will list no frames");
    }

    // After a stack overflow the handler has no room on the normal stack. The setting belongs to
    // the calling thread; SA_ONSTACK has no effect on threads without such a stack.
    void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) {
        stack_t altStack = {};
        altStack.ss_sp = stack;
        altStack.ss_size = kAltStackSize;
        if (sigaltstack(&altStack, &sCrashHandlerState.previousStack) == 0) {
            sCrashHandlerState.altStack = stack;
        } else {
            munmap(stack, kAltStackSize);
        }
    }

    // The handlers go in last, since a fault may arrive at once and needs everything prepared
    // above.
    struct sigaction action = {};
    action.sa_sigaction = HandleFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kFaultSignals[i], &action, &sCrashHandlerState.previous[i]);
    }
    sCrashHandlerState.installed = true;
}

void Uninstall()
{
    if (!sCrashHandlerState.installed) {
        return;
    }
    // Handlers are restored before the stack is unmapped and the symbol session released, because
    // HandleFault uses both.
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kFaultSignals[i], &sCrashHandlerState.previous[i], nullptr);
    }
    if (sCrashHandlerState.altStack) {
        stack_t previous = sCrashHandlerState.previousStack;
        // Without an earlier stack there is nothing to put back, so the alternate stack is
        // switched off explicitly before its memory goes.
        if (previous.ss_sp == nullptr || (previous.ss_flags & SS_DISABLE) != 0) {
            previous = {};
            previous.ss_flags = SS_DISABLE;
        }
        sigaltstack(&previous, nullptr);
        munmap(sCrashHandlerState.altStack, kAltStackSize);
        sCrashHandlerState.altStack = nullptr;
    }
    sCrashHandlerState.symbolizer.Release();
    sCrashHandlerState.installed = false;
}

void SetInfoProviders(const CrashInfoProviders& providers) { sCrashHandlerState.providers = providers; }

bool IsInstalled() { return sCrashHandlerState.installed; }

} // namespace CrashHandler

} // namespace Orvek
