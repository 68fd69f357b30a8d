/*
 * Crashes a forked child on purpose and, once the child has died of its signal, examines from the
 * parent the text report and the minidump it left behind. The fixture moves the process into a
 * fresh temporary folder first, and the child inherits that working directory, so the relative
 * file names meet there. DumpView decodes the raw dump bytes, and CheckDump follows the offsets
 * from stream to stream and compares what they say about the same thread, context and instruction.
 * The last test needs no child: it installs and removes the handler in the test process and
 * compares the signal state before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "CrashFaults.h"
#include "Logging/CrashReporter.h"
#include "Logging/Minidump.h"
#include "Support/TempFolder.h"

namespace {

using namespace Orvek;
using Testing::ReadFileText;

/// Runs in the forked child: no core file, then the handler (writing into folder) and one fault.
[[noreturn]] void CrashChild(FaultKind kind, const char* folder = "")
{
    // Soft and hard limit both drop to 0. Limits belong to the process, so the parent keeps its
    // own.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    InstallHandlerAndFault(kind, folder);
}

/// The streams of a minidump as a reader sees them.
struct DumpView {
    std::string bytes;

    // Reads past the end give zero, so a truncated or empty dump fails an expectation instead of
    // reading outside the string: in 10 bytes, a uint32_t at offset 8 would need 12 and comes back
    // as 0. The memcpy also allows offsets that are not aligned for T.
    template <typename T>
    T At(std::size_t offset) const
    {
        T value{};
        if (offset + sizeof(T) <= bytes.size()) {
            std::memcpy(&value, bytes.data() + offset, sizeof(T));
        }
        return value;
    }
    /// Offset and size of a stream, or 0 and 0.
    std::pair<uint32_t, uint32_t> Stream(uint32_t type) const
    {
        const uint32_t count = At<uint32_t>(8);
        const uint32_t directory = At<uint32_t>(12);
        for (uint32_t i = 0; i < count; ++i) {
            // A directory entry is 12 bytes: type, size, offset. With the directory at 32, entry 2
            // starts at 56, its size is at 60 and its offset at 64.
            const std::size_t entry = directory + i * 12;
            if (At<uint32_t>(entry) == type) {
                // The file stores size before offset; the pair turns them round.
                return {At<uint32_t>(entry + 8), At<uint32_t>(entry + 4)};
            }
        }
        // An offset of 0 points at the file header, so callers must check the size to notice a
        // missing stream.
        return {0, 0};
    }
    // The length counts bytes of UTF-16 text and precedes it: "Linux" is stored as 10, which gives
    // five characters read from rva + 4. Each is cut to its low byte, which is enough for ASCII
    // names only.
    std::string String(uint32_t rva) const
    {
        const uint32_t length = At<uint32_t>(rva);
        std::string text;
        for (uint32_t i = 0; i < length / 2; ++i) {
            text.push_back(static_cast<char>(At<uint16_t>(rva + 4 + i * 2)));
        }
        return text;
    }
};

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fast style forks without starting the program again, so the child keeps the folder
        // made below. A restarted program would run SetUp itself and crash in a different folder
        // from the one the parent reads.
        GTEST_FLAG_SET(death_test_style, "fast");
        // mkdtemp replaces the X's in place, so this has to be a writable array.
        char pattern[] = "/tmp/orvek-crash-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    void TearDown() override
    {
        // If SetUp failed before getcwd, previous is still empty, chdir fails and the assertion
        // returns before any path is built from an empty folder name.
        ASSERT_EQ(chdir(previous), 0);
        // Files a test did not produce are simply not found, and a symbolic link is removed
        // without touching its target. The rmdir below takes only an empty folder, so a test that
        // creates anything else must delete it itself.
        for (const char* name : {"orvek_crash.txt", "orvek_crash.dmp", "orvek.log"}) {
            std::remove((folder + "/" + name).c_str());
        }
        rmdir(folder.c_str());
    }

    std::string Report() const { return ReadFileText(folder + "/orvek_crash.txt"); }
    DumpView Dump() const { return DumpView{ReadFileText(folder + "/orvek_crash.dmp")}; }

    /// Checks the parts every dump must have and returns the exception code it records.
    uint32_t CheckDump(const DumpView& dump)
    {
        // The checks are EXPECT, not ASSERT, because a fatal assertion cannot be used in a
        // function that returns a value. After a failure the later reads carry on, with zeros
        // where the dump is too short.
        EXPECT_EQ(dump.At<uint32_t>(0), Minidump::kSignature);
        EXPECT_EQ(dump.At<uint32_t>(4) & 0xFFFF, Minidump::kVersion);

        const auto [systemRva, systemSize] = dump.Stream(Minidump::kSystemInfoStream);
        EXPECT_EQ(systemSize, 56u);
        EXPECT_EQ(dump.At<uint16_t>(systemRva), Minidump::kArchitectureAmd64);
        EXPECT_EQ(dump.At<uint32_t>(systemRva + 20), Minidump::kPlatformLinux);
        // Offset 24 holds the position of a counted string, not the text, hence the second step
        // through String.
        EXPECT_EQ(dump.String(dump.At<uint32_t>(systemRva + 24)).rfind("Linux", 0), 0u);

        const auto [threadsRva, threadsSize] = dump.Stream(Minidump::kThreadListStream);
        // 52 bytes are the 4-byte count and one 48-byte thread entry, so the dump lists a single
        // thread.
        EXPECT_EQ(threadsSize, 52u);
        EXPECT_EQ(dump.At<uint32_t>(threadsRva), 1u);
        const uint32_t threadId = dump.At<uint32_t>(threadsRva + 4);
        const uint32_t stackSize = dump.At<uint32_t>(threadsRva + 4 + 32);
        const uint32_t stackRva = dump.At<uint32_t>(threadsRva + 4 + 36);
        const uint32_t contextSize = dump.At<uint32_t>(threadsRva + 4 + 40);
        const uint32_t contextRva = dump.At<uint32_t>(threadsRva + 4 + 44);
        EXPECT_GT(stackSize, 0u);
        // Widened before the addition so that a corrupt offset and size cannot wrap round in 32
        // bits and pass.
        EXPECT_LE(static_cast<std::size_t>(stackRva) + stackSize, dump.bytes.size());
        EXPECT_EQ(contextSize, Minidump::kContextSize);
        EXPECT_EQ(dump.At<uint32_t>(contextRva + 0x30), Minidump::kContextFlags);
        const uint64_t stackPointer = dump.At<uint64_t>(contextRva + 0x98);
        const uint64_t stackStart = dump.At<uint64_t>(threadsRva + 4 + 24);
        // The saved stack must contain the stack pointer, with the end excluded: a start of 0x1000
        // and a size of 0x200 accept 0x1000 to 0x11FF.
        EXPECT_LE(stackStart, stackPointer);
        EXPECT_LT(stackPointer, stackStart + stackSize);

        const auto [exceptionRva, exceptionSize] = dump.Stream(Minidump::kExceptionStream);
        // 168 is 8 bytes for the thread id and its padding, a 152-byte exception record and an
        // 8-byte size and offset of the context. That puts the context's offset at 160 + 4.
        EXPECT_EQ(exceptionSize, 168u);
        EXPECT_EQ(dump.At<uint32_t>(exceptionRva), threadId);
        const uint64_t exceptionAddress = dump.At<uint64_t>(exceptionRva + 8 + 16);
        EXPECT_EQ(exceptionAddress, dump.At<uint64_t>(contextRva + 0xF8)); // the faulting instruction
        // Thread and exception share one context block, so a reader finds the same registers by
        // either way.
        EXPECT_EQ(dump.At<uint32_t>(exceptionRva + 160 + 4), contextRva);

        const auto [modulesRva, modulesSize] = dump.Stream(Minidump::kModuleListStream);
        const uint32_t moduleCount = dump.At<uint32_t>(modulesRva);
        // A count and packed 108-byte entries: three modules make 4 + 324 = 328 bytes.
        EXPECT_EQ(modulesSize, 4 + moduleCount * 108u);
        // The forked child runs the same executable, so the parent's own link names the module to
        // look for.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        bool foundSelf = false;
        bool foundLibc = false;
        for (uint32_t i = 0; i < moduleCount; ++i) {
            const std::size_t module = modulesRva + 4 + i * 108;
            const std::string name = dump.String(dump.At<uint32_t>(module + 20));
            const uint64_t base = dump.At<uint64_t>(module);
            const uint32_t size = dump.At<uint32_t>(module + 8);
            foundSelf = foundSelf || name.find(self) != std::string::npos;
            foundLibc = foundLibc || name.find("libc.so") != std::string::npos;
            EXPECT_GT(size, 0u) << name;
            EXPECT_NE(base, 0u) << name;
        }
        EXPECT_TRUE(foundSelf);
        EXPECT_TRUE(foundLibc);
        return dump.At<uint32_t>(exceptionRva + 8);
    }

    std::string folder;
    char previous[4096] = {};
};

TEST_F(CrashReporterTest, NullWriteWritesBothFilesAndDiesOfTheSignal)
{
    // The child must die of the signal itself, so a handler that wrote its files and then exited
    // normally would fail here. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(CrashChild(FaultKind::NullWrite), ::testing::KilledBySignal(SIGSEGV), "");

    const std::string report = Report();
    EXPECT_EQ(report.rfind("========== ORVEK CRASH REPORT ==========\n", 0), 0u);
    EXPECT_NE(report.find("Version:    0.9.5\n"), std::string::npos);
    EXPECT_NE(report.find("Platform:   Linux\n"), std::string::npos);
    EXPECT_NE(report.find("GPU:        Test GPU\n"), std::string::npos);
    EXPECT_NE(report.find("Scene:      none\n"), std::string::npos);
    EXPECT_NE(report.find("Entities:   7\n"), std::string::npos);
    EXPECT_NE(report.find("Exception:  ACCESS_VIOLATION (0xC0000005)\n"), std::string::npos);
    EXPECT_NE(report.find("Signal:     SIGSEGV (11)"), std::string::npos);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_NE(report.find("Module:     " + self + " + 0x"), std::string::npos);
    EXPECT_NE(report.find("Details:    write of 0x0000000000000000\n"), std::string::npos);
    // The faulting function by name, with its source line from the debug information.
    EXPECT_NE(report.find("  [ 0] (anonymous namespace)::WriteThroughNull() + 0x"), std::string::npos) << report;
    // Stops at the colon, so the line number may move when this file is edited.
    EXPECT_NE(report.find("(CrashReporterPosixTests.cpp:"), std::string::npos) << report;
    EXPECT_NE(report.find("CrashChild"), std::string::npos);
    EXPECT_NE(report.find("Last Log Lines:\n"), std::string::npos);
    EXPECT_NE(report.find("CrashTest: about to fault"), std::string::npos);
    // The last 42 characters are 41 equals signs and the newline; a report cut off midway lacks
    // them.
    EXPECT_EQ(report.substr(report.size() - 42), "=========================================\n");

    EXPECT_EQ(CheckDump(Dump()), CrashReport::kAccessViolation);
}

TEST_F(CrashReporterTest, TheFolderNamedAtInstallTakesBothFiles)
{
    // Where the game's folder cannot be written, the player names the user's folder of the game.
    const std::filesystem::path own = std::filesystem::path(folder) / "own files";
    std::filesystem::create_directories(own);
    // The relative name is resolved against the working directory the child inherited, and its
    // space must survive as well.
    EXPECT_EXIT(CrashChild(FaultKind::NullWrite, "own files"), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(ReadFileText(own / "orvek_crash.txt").find("Exception:  ACCESS_VIOLATION (0xC0000005)\n"),
              std::string::npos);
    EXPECT_EQ(CheckDump(DumpView{ReadFileText(own / "orvek_crash.dmp")}), CrashReport::kAccessViolation);
    EXPECT_TRUE(Report().empty()) << "nothing in the working directory";
    std::filesystem::remove_all(own);
}

TEST_F(CrashReporterTest, CrashFilesPlantedAsLinksAreNotFollowed)
{
    const std::string target = folder + "/precious.txt";
    {
        std::ofstream(target) << "precious";
    }
    for (const char* name : {"orvek_crash.txt", "orvek_crash.dmp"}) {
        // Both names lead to the same file, so writing through either link would change its text.
        ASSERT_EQ(symlink(target.c_str(), (folder + "/" + name).c_str()), 0);
    }
    // The pattern is matched against the child's error output. It covers the dump only; the
    // unchanged target below covers the report too.
    EXPECT_EXIT(CrashChild(FaultKind::NullWrite), ::testing::KilledBySignal(SIGSEGV),
                "Crash reporter: not writing orvek_crash.dmp: it is a symbolic link");
    EXPECT_EQ(ReadFileText(target), "precious");
    std::remove(target.c_str());
}

TEST_F(CrashReporterTest, AbortIsReportedWithItsSignal)
{
    EXPECT_EXIT(CrashChild(FaultKind::Abort), ::testing::KilledBySignal(SIGABRT), "");

    const std::string report = Report();
    EXPECT_NE(report.find("Exception:  UNKNOWN (0x40000015)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Signal:     SIGABRT (6)"), std::string::npos);
    // An abort has no faulting access to describe.
    EXPECT_EQ(report.find("Details:"), std::string::npos);
    EXPECT_NE(report.find("CrashChild"), std::string::npos) << report;
    EXPECT_EQ(CheckDump(Dump()), 0x40000015u);
}

TEST_F(CrashReporterTest, DivideByZeroIsAnIntegerFault)
{
    EXPECT_EXIT(CrashChild(FaultKind::DivideByZero), ::testing::KilledBySignal(SIGFPE), "");

    const std::string report = Report();
    EXPECT_NE(report.find("Exception:  INT_DIVIDE_BY_ZERO (0xC0000094)\n"), std::string::npos) << report;
    // SIGFPE covers several arithmetic faults; this signal code is the one for integer division.
    EXPECT_NE(report.find("(FPE_INTDIV)"), std::string::npos);
    EXPECT_NE(report.find("DivideByZero"), std::string::npos) << report;
    EXPECT_EQ(CheckDump(Dump()), 0xC0000094u);
}

TEST_F(CrashReporterTest, DeepStackListsThirtyTwoFrames)
{
    EXPECT_EXIT(CrashChild(FaultKind::DeepNullWrite), ::testing::KilledBySignal(SIGSEGV), "");

    const std::string report = Report();
    // Frames count from 0, so 32 of them end at [31], and the absence of [32] shows the limit.
    EXPECT_NE(report.find("  [31] "), std::string::npos) << report;
    EXPECT_EQ(report.find("  [32] "), std::string::npos);
    EXPECT_NE(report.find("Recurse"), std::string::npos);
}

TEST_F(CrashReporterTest, StackOverflowIsReportedFromTheSignalStack)
{
    // An exhausted stack has no room for a handler's frame, and without an alternate stack the
    // kernel would kill the child with this same SIGSEGV. The report's contents, not the signal,
    // therefore show that the handler ran.
    EXPECT_EXIT(CrashChild(FaultKind::StackOverflow), ::testing::KilledBySignal(SIGSEGV), "");

    const std::string report = Report();
    EXPECT_NE(report.find("Exception:  STACK_OVERFLOW (0xC00000FD)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("ExhaustStack"), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 42), "=========================================\n");
}

TEST(CrashHandlerInstallTest, UninstallRestoresHandlersAndSignalStack)
{
    struct sigaction mine = {};
    // A handler of the test's own lets a true restore be told from a reset to the default action.
    mine.sa_handler = [](int) {};
    sigemptyset(&mine.sa_mask);
    struct sigaction original = {};
    ASSERT_EQ(sigaction(SIGSEGV, &mine, &original), 0);
    stack_t stackBefore = {};
    ASSERT_EQ(sigaltstack(nullptr, &stackBefore), 0);

    CrashHandler::Install();
    EXPECT_TRUE(CrashHandler::IsInstalled());
    struct sigaction during = {};
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(reinterpret_cast<void*>(during.sa_sigaction), reinterpret_cast<void*>(mine.sa_handler));
    EXPECT_TRUE((during.sa_flags & SA_ONSTACK) != 0);
    stack_t stackDuring = {};
    sigaltstack(nullptr, &stackDuring);
    // A clear SS_DISABLE means an alternate stack is registered for this thread.
    EXPECT_FALSE((stackDuring.ss_flags & SS_DISABLE) != 0);

    CrashHandler::Uninstall();
    EXPECT_FALSE(CrashHandler::IsInstalled());
    struct sigaction after = {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_handler), reinterpret_cast<void*>(mine.sa_handler));
    stack_t stackAfter = {};
    sigaltstack(nullptr, &stackAfter);
    EXPECT_EQ(stackAfter.ss_flags & SS_DISABLE, stackBefore.ss_flags & SS_DISABLE);
    // With no alternate stack beforehand the old pointer means nothing, so the value is compared
    // with itself; otherwise the same address must be back.
    EXPECT_EQ(stackAfter.ss_sp, (stackBefore.ss_flags & SS_DISABLE) ? stackAfter.ss_sp : stackBefore.ss_sp);

    // Left in place, the empty handler would return from a real fault and the faulting instruction
    // would run again without end.
    sigaction(SIGSEGV, &original, nullptr);
}

} // namespace
