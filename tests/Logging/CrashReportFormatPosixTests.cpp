/*
 * Checks the text of crash reports and the pieces it is built from, without crashing anything. The
 * fixture fills in a fault, a module table and a log ring, a report is written to an in-memory
 * file, and the tests search the text that comes back. Separate tests feed made-up signal
 * contexts, times and memory map lines to the functions that interpret them. The report input
 * holds pointers to the fixture's members, so a test can change them at any time before rendering.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "Logging/CrashFileWriter.h"
#include "Logging/CrashModules.h"
#include "Logging/CrashReport.h"
#include "Logging/LoggerClass.h"

namespace {

using namespace Orvek;

/// Writes a report into an in-memory file and returns its text.
std::string Render(const CrashReport::Input& input)
{
    // The writer works on a file descriptor; a memory file gives it a real one with nothing left
    // on disk.
    const int fd = memfd_create("crash-report", 0);
    EXPECT_GE(fd, 0);
    // A second descriptor for the same file, to read from and close here, while fd itself is
    // handed to the writer.
    const int readFd = dup(fd);
    {
        // The inner scope ends the writer before the file is read, so nothing it holds back until
        // destruction can be missing from the text.
        CrashFileWriter out(fd);
        CrashReport::Write(out, input);
    }
    std::string text;
    char buffer[4096];
    // Duplicated descriptors share one file offset, which the writing has left at the end. Without
    // the rewind the first read would return nothing.
    lseek(readFd, 0, SEEK_SET);
    for (ssize_t got; (got = read(readFd, buffer, sizeof(buffer))) > 0;) {
        // Appends by length, since read does not terminate the buffer.
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(readFd);
    return text;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t CountOf(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// The starting point is a write fault at 0x401234 inside one known module, with no providers, no
// log lines and no stack frames. Each test changes just the part it is about.
class CrashReportFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ring is a plain array, so it is cleared to make unused entries empty strings.
        std::memset(ring, 0, sizeof(ring));
        fault.signal = SIGSEGV;
        fault.signalCode = SEGV_MAPERR;
        fault.exceptionCode = CrashReport::kAccessViolation;
        // Lies in the module mapped at 0x400000 below, so the report should give the offset
        // 0x1234.
        fault.instructionAddress = 0x401234;
        fault.hasAccessDetails = true;
        fault.isWrite = true;
        input.time = "2026-01-02 03:04:05";
        input.fault = &fault;
        input.modules = &modules;
        input.logRing = ring;
        const char line[] = "00400000-00402000 r-xp 00000000 08:01 42   /opt/game/OrvekPlayer";
        // One less than the array size, to leave out the terminating zero.
        modules.AddMapsLine(line, sizeof(line) - 1);
    }

    // Stores a line where the logger would, wrapping round the ring and cutting text that is too
    // long. It does not touch logCount or logHead; the test sets those to match.
    void Log(uint64_t index, const std::string& text)
    {
        std::snprintf(ring[index % Logger::kRingSize].text, sizeof(LogEntry::text), "%s", text.c_str());
    }

    LogEntry ring[Logger::kRingSize];
    CrashReport::Fault fault;
    CrashModuleTable modules;
    CrashReport::Input input;
};

TEST_F(CrashReportFormatTest, WithoutProvidersUsesTheFallbacks)
{
    const std::string text = Render(input);
    // Searching backwards from position 0 can match just there, so this checks that the report
    // starts with the heading.
    EXPECT_EQ(text.rfind("========== ORVEK CRASH REPORT ==========\n", 0), 0u);
    EXPECT_NE(text.find("Time:       2026-01-02 03:04:05\n"), std::string::npos);
    EXPECT_NE(text.find("Version:    unknown\n"), std::string::npos);
    EXPECT_NE(text.find("Platform:   Linux\n"), std::string::npos);
    EXPECT_NE(text.find("GPU:        unknown\n"), std::string::npos);
    EXPECT_NE(text.find("Scene:      none\n"), std::string::npos);
    // The entity count has no fallback text: without a provider the whole line is left out, unlike
    // version, GPU and scene.
    EXPECT_EQ(text.find("Entities:"), std::string::npos);
    EXPECT_NE(text.find("  (no log entries)\n"), std::string::npos);
    const std::string closing = "\n=========================================\n";
    // Guards the subtraction below, which would wrap round if the text were shorter than the
    // closing line.
    ASSERT_GE(text.size(), closing.size());
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
}

TEST_F(CrashReportFormatTest, ProvidersFillTheirLines)
{
    input.providers.gpuName = [] { return "llvmpipe"; };
    input.providers.sceneName = [] { return ""; }; // empty counts as missing
    // Zero is a real answer, so the line must appear; a missing provider and a count of zero are
    // different things.
    input.providers.entityCount = []() -> uint32_t { return 0; };
    input.providers.engineVersion = [] { return "0.9.5"; };
    const std::string text = Render(input);
    EXPECT_NE(text.find("Version:    0.9.5\n"), std::string::npos);
    EXPECT_NE(text.find("GPU:        llvmpipe\n"), std::string::npos);
    EXPECT_NE(text.find("Scene:      none\n"), std::string::npos);
    EXPECT_NE(text.find("Entities:   0\n"), std::string::npos);
}

// The exception name and the signal line describe the same fault in two ways, and the offset is
// the instruction address minus the module base: 0x401234 - 0x400000. No access address was set,
// so the write is shown at zero.
TEST_F(CrashReportFormatTest, AccessViolationNamesModuleAndDirection)
{
    const std::string text = Render(input);
    EXPECT_NE(text.find("Exception:  ACCESS_VIOLATION (0xC0000005)\n"), std::string::npos);
    EXPECT_NE(text.find("Signal:     SIGSEGV (11), code 1 (SEGV_MAPERR)\n"), std::string::npos);
    EXPECT_NE(text.find("Address:    0x0000000000401234\n"), std::string::npos);
    EXPECT_NE(text.find("Module:     OrvekPlayer + 0x1234\n"), std::string::npos);
    EXPECT_NE(text.find("Details:    write of 0x0000000000000000\n"), std::string::npos);
}

// An unrecognised code is printed with its number, so the report still identifies it. An address
// outside the known modules drops the Module line altogether.
TEST_F(CrashReportFormatTest, UnknownCodeKeepsItsNumberAndHasNoDetails)
{
    fault.signal = SIGABRT;
    fault.signalCode = SI_TKILL;
    fault.exceptionCode = 0x40000015u;
    fault.hasAccessDetails = false;
    fault.instructionAddress = 0x10; // in no module
    const std::string text = Render(input);
    EXPECT_NE(text.find("Exception:  UNKNOWN (0x40000015)\n"), std::string::npos);
    EXPECT_NE(text.find("(SI_TKILL)"), std::string::npos);
    EXPECT_EQ(text.find("Module:"), std::string::npos);
    EXPECT_EQ(text.find("Details:"), std::string::npos);
}

TEST_F(CrashReportFormatTest, LogLinesFromTheFirstWhileTheRingIsNotFull)
{
    for (uint64_t i = 0; i < 3; ++i) {
        Log(i, "line " + std::to_string(i) + "\n");
    }
    // The head is the slot to be written next, so the oldest line is at head minus count, here
    // slot 0. The rule of equal signs in the expected text proves that nothing follows the last
    // line.
    input.logCount = 3;
    input.logHead = 3;
    const std::string text = Render(input);
    EXPECT_NE(text.find("Last Log Lines:\n  line 0\n  line 1\n  line 2\n====="), std::string::npos);
}

// Entries 0 to 71 have been overwritten by 128 to 199. The head is 200 % 128 = 72, and in a full
// ring that slot holds the oldest line still there, entry 72. Listing from there and wrapping once
// gives 128 lines ending with 199.
TEST_F(CrashReportFormatTest, FullRingListsTheLast128OldestFirst)
{
    for (uint64_t i = 0; i < 200; ++i) {
        Log(i, "entry " + std::to_string(i) + "\n");
    }
    input.logCount = 128;
    input.logHead = 200 % 128;
    const std::string text = Render(input);
    EXPECT_EQ(text.find("  entry 71\n"), std::string::npos);
    const std::size_t oldest = text.find("  entry 72\n");
    const std::size_t newest = text.find("  entry 199\n");
    ASSERT_NE(oldest, std::string::npos);
    ASSERT_NE(newest, std::string::npos);
    EXPECT_LT(oldest, newest);
    EXPECT_EQ(CountOf(text, "  entry "), 128u);
}

// The frames lose detail step by step: symbol with file and line, symbol with module, address with
// no module, address with module. The source path is reduced to its file name.
TEST_F(CrashReportFormatTest, FramesShowWhatTheSymboliserFound)
{
    CrashReport::StackFrame frames[40];
    for (auto& frame : frames) {
        // Inside the fixture's module, so frames without a symbol can still name it.
        frame.programCounter = 0x401100;
    }
    frames[0].hasSymbol = true;
    frames[0].hasLine = true;
    std::snprintf(frames[0].symbol, sizeof(frames[0].symbol), "Orvek::Crash()");
    std::snprintf(frames[0].file, sizeof(frames[0].file), "/src/Core/Crash.cpp");
    frames[0].line = 42;
    frames[0].displacement = 0x1F;
    frames[1].hasSymbol = true;
    std::snprintf(frames[1].symbol, sizeof(frames[1].symbol), "main");
    frames[1].displacement = 0x8;
    frames[2].programCounter = 0x10;
    input.frames = frames;
    // More than the report lists: it stops after 32 frames, so 31 is the last index to appear.
    input.frameCount = 40;

    const std::string text = Render(input);
    EXPECT_NE(text.find("Stack Trace:\n  [ 0] Orvek::Crash() + 0x1F  (Crash.cpp:42)\n"), std::string::npos);
    EXPECT_NE(text.find("  [ 1] main + 0x8  (OrvekPlayer)\n"), std::string::npos);
    // The question marks are escaped because two of them followed by a closing parenthesis form a
    // trigraph, which some language modes turn into a bracket.
    EXPECT_NE(text.find("  [ 2] 0x0000000000000010  (?\?\?)\n"), std::string::npos);
    EXPECT_NE(text.find("  [ 3] 0x0000000000401100  (OrvekPlayer)\n"), std::string::npos);
    EXPECT_NE(text.find("  [31] "), std::string::npos);
    EXPECT_EQ(text.find("  [32] "), std::string::npos);
}

// The note takes the place of the frame list, so a reader can tell missing symbols from an empty
// stack.
TEST_F(CrashReportFormatTest, MissingSymbolsStandInForTheFrames)
{
    input.symbolsAvailable = false;
    const std::string text = Render(input);
    EXPECT_NE(text.find("Stack Trace:\n  (failed to initialize symbols)\n\n"), std::string::npos);
}

// The code 0xC0000090 lies just below a named one and must stay UNKNOWN, which shows that codes
// are matched exactly and not by range.
TEST(CrashReportNamesTest, ExceptionTable)
{
    struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x80000002u, "DATATYPE_MISALIGNMENT"},
        {0x80000003u, "BREAKPOINT"},
        {0xC0000005u, "ACCESS_VIOLATION"},
        {0xC000001Du, "ILLEGAL_INSTRUCTION"},
        {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008Eu, "FLOAT_DIVIDE_BY_ZERO"},
        {0xC0000091u, "FLOAT_OVERFLOW"},
        {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
        {0xC0000095u, "INT_OVERFLOW"},
        {0xC00000FDu, "STACK_OVERFLOW"},
        {0xC0000090u, "UNKNOWN"},
        {0u, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(CrashReport::ExceptionName(c.code), c.name) << std::hex << c.code;
    }
}

// Builds the signal data that Linux would deliver and checks its translation. A bad access just
// below the stack pointer, here by 8 bytes, is taken for a stack overflow and has no access
// details; the same signal at a distant address is an access violation.
TEST(CrashReportFaultTest, SignalsBecomeExceptionCodes)
{
    constexpr uint64_t kStack = 0x7ffd00010000;
    struct {
        int signal;
        int code;
        uint64_t address;
        // The x86 page fault code: bit 1 is set for a write and bit 2 for user mode, so 6 is a
        // user write and 4 a user read.
        uint64_t errorCode;
        uint32_t exception;
        bool details;
        bool write;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 6, 0xC0000005u, true, true},       // user write
        {SIGSEGV, SEGV_ACCERR, 0x1000, 4, 0xC0000005u, true, false}, // user read
        {SIGSEGV, SEGV_MAPERR, kStack - 8, 6, 0xC00000FDu, false, false},
        {SIGBUS, BUS_ADRALN, 0x1001, 0, 0x80000002u, false, false},
        {SIGILL, ILL_ILLOPN, 0x401000, 0, 0xC000001Du, false, false},
        {SIGFPE, FPE_INTDIV, 0x401000, 0, 0xC0000094u, false, false},
        {SIGFPE, FPE_FLTDIV, 0x401000, 0, 0xC000008Eu, false, false},
        {SIGTRAP, TRAP_BRKPT, 0, 0, 0x80000003u, false, false},
        {SIGABRT, SI_TKILL, 0, 0, 0x40000015u, false, false},
        {SIGSEGV, SI_USER, 0, 0, 0xC0000005u, false, false}, // sent by kill: no access happened
    };
    for (const auto& c : cases) {
        siginfo_t info{};
        info.si_signo = c.signal;
        info.si_code = c.code;
        info.si_addr = reinterpret_cast<void*>(c.address);
        ucontext_t context{};
        // Differs from the fault address in the memory access rows, so the last check proves that
        // the instruction address comes from the saved register. These register names tie the test
        // to x86-64.
        context.uc_mcontext.gregs[REG_RIP] = 0x401000;
        context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(kStack);
        context.uc_mcontext.gregs[REG_ERR] = static_cast<greg_t>(c.errorCode);
        const CrashReport::Fault fault = CrashReport::DescribeFault(c.signal, &info, &context);
        EXPECT_EQ(fault.exceptionCode, c.exception) << c.signal << "/" << c.code;
        EXPECT_EQ(fault.hasAccessDetails, c.details) << c.signal << "/" << c.code;
        EXPECT_EQ(fault.isWrite, c.write) << c.signal << "/" << c.code;
        EXPECT_EQ(fault.instructionAddress, 0x401000u);
    }
}

// The offset is added to the UTC seconds before the date is split up, so one hour either way moves
// leap day 2000 to 01:00 or back to 28 February. The row with -1 needs division that rounds down;
// rounding towards zero would put it on 1 January 1970.
TEST(CrashReportTimeTest, FormatsLocalCalendarTime)
{
    struct {
        int64_t seconds;
        int64_t offset;
        const char* text;
    } cases[] = {
        {0, 0, "1970-01-01 00:00:00"},
        {951782400, 3600, "2000-02-29 01:00:00"},
        {951782400, -3600, "2000-02-28 23:00:00"},
        {1798761599, 0, "2026-12-31 23:59:59"},
        {-1, 0, "1969-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        char text[32];
        CrashReport::FormatTime(c.seconds, c.offset, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

// Six map lines make two modules: lines with the same path are merged, while the unnamed mapping
// and [stack] are not modules.
TEST(CrashModuleTableTest, GroupsMappingsOfOneFile)
{
    const char* lines[] = {
        "55d000000000-55d000001000 r--p 00000000 08:01 7   /opt/game/OrvekPlayer",
        "55d000001000-55d000005000 r-xp 00001000 08:01 7   /opt/game/OrvekPlayer",
        "55d000005000-55d000006000 rw-p 00000000 00:00 0 ",
        "55d000006000-55d000007000 rw-p 00005000 08:01 7   /opt/game/OrvekPlayer",
        "7f0000000000-7f0000002000 r-xp 00000000 08:01 9   /usr/lib/libc.so.6",
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0   [stack]",
    };
    CrashModuleTable table;
    // Set before the lines are fed in. The address lies in the [stack] mapping, which FindMapping
    // has to report below although it belongs to no module.
    table.SetMappingProbe(0x7ffd00010000);
    for (const char* line : lines) {
        table.AddMapsLine(line, std::strlen(line));
    }
    ASSERT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.At(0).base, 0x55d000000000u);
    EXPECT_EQ(table.At(0).end, 0x55d000007000u); // the data after the bss still belongs to it
    EXPECT_STREQ(table.PathOf(table.At(1)), "/usr/lib/libc.so.6");
    ASSERT_NE(table.Find(0x7f0000001000), nullptr);
    EXPECT_EQ(table.Find(0x7f0000001000)->base, 0x7f0000000000u);
    // Below every module, so the lookup gives null and callers have to check for it.
    EXPECT_EQ(table.Find(0x1000), nullptr);
    uint64_t start = 0;
    uint64_t end = 0;
    ASSERT_TRUE(table.FindMapping(0x7ffd00010000, start, end));
    EXPECT_EQ(start, 0x7ffd00000000u);
    EXPECT_EQ(end, 0x7ffd00021000u);
}

} // namespace
