/*
 * Lets a restarted copy of the test program crash, then checks its exit code and the dump and
 * report it wrote. The parent's SetUp creates a folder and passes it on through an environment
 * variable; the child's SetUp adopts it, both make it their working directory, and the parent
 * reads the files after the child has ended. Working directory and environment belong to the whole
 * process, so TearDown puts both back. The last test stays in one process and follows the
 * unhandled exception filter through install and uninstall.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "CrashFaults.h"
#include "Logging/CrashReporter.h"
#include "Support/TempFolder.h"

namespace {

using namespace Orvek;
namespace fs = std::filesystem;
using Testing::ReadFileText;

// The child's exit code is the exception code, and ExitedWithCode takes an int, so the codes are
// compared as negative numbers: 0xC0000005 is -1073741819.
constexpr int kAccessViolation = static_cast<int>(0xC0000005u);
constexpr int kIntDivideByZero = static_cast<int>(0xC0000094u);
constexpr int kStackOverflow = static_cast<int>(0xC00000FDu);

/// Runs in the death test's child process.
[[noreturn]] void CrashChild(FaultKind kind, const char* folder = "") { InstallHandlerAndFault(kind, folder); }

/// The crash files land in the working directory. The death test's child is this program started again, so the
/// folder is handed to it in the environment rather than made anew.
class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        previous = fs::current_path();
        // The Win32 call below changes the environment a new process receives, not this process's
        // C runtime copy. So getenv finds the name in the restarted child, while the parent goes
        // on making a folder for each test.
        if (const char* inherited = std::getenv("ORVEK_CRASH_TEST_FOLDER")) {
            folder = inherited;
        } else {
            // The process id keeps parallel runs apart. Tests of one run share the name, so
            // leftovers are cleared first.
            folder = fs::temp_directory_path() / ("orvek-crash-test-" + std::to_string(::GetCurrentProcessId()));
            fs::remove_all(folder);
            fs::create_directories(folder);
            ::SetEnvironmentVariableA("ORVEK_CRASH_TEST_FOLDER", folder.string().c_str());
            owner = true;
        }
        fs::current_path(folder);
    }
    void TearDown() override
    {
        // Windows does not remove a directory that is a process's current one, so the process
        // leaves it first.
        fs::current_path(previous);
        // Only the process that made the folder may delete it; a child that got this far would
        // otherwise take away the files the parent is about to read.
        if (owner) {
            ::SetEnvironmentVariableA("ORVEK_CRASH_TEST_FOLDER", nullptr);
            // The error_code overload keeps a failed clean-up from throwing out of TearDown.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }

    std::string Report() const { return ReadFileText(folder / "orvek_crash.txt"); }
    std::string Dump() const { return ReadFileText(folder / "orvek_crash.dmp"); }

    fs::path folder;
    fs::path previous;
    bool owner = false;
};

// Reads past the end give 0, so a missing or short dump fails its signature check instead of
// reading outside the string.
uint32_t Word(const std::string& bytes, std::size_t offset)
{
    uint32_t value = 0;
    if (offset + sizeof(value) <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, sizeof(value));
    }
    return value;
}

TEST_F(CrashReporterTest, NullWriteWritesTheDumpAndTheReport)
{
    EXPECT_EXIT(CrashChild(FaultKind::NullWrite), ::testing::ExitedWithCode(kAccessViolation), "");

    const std::string dump = Dump();
    EXPECT_EQ(Word(dump, 0), 0x504D444Du); // "MDMP"
    // The low half of this word is the format's version; the high half depends on the writer and
    // is masked off.
    EXPECT_EQ(Word(dump, 4) & 0xFFFF, 0xA793u);
    EXPECT_GT(Word(dump, 8), 0u); // streams

    const std::string report = Report();
    // Lines end in \r\n here, so the expected texts carry both characters and the file has to be
    // read without newline translation.
    EXPECT_EQ(report.rfind("========== ORVEK CRASH REPORT ==========\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("Version:    0.9.5\r\n"), std::string::npos);
    EXPECT_NE(report.find("Platform:   Windows\r\n"), std::string::npos);
    EXPECT_NE(report.find("GPU:        Test GPU\r\n"), std::string::npos);
    EXPECT_NE(report.find("Scene:      none\r\n"), std::string::npos);
    EXPECT_NE(report.find("Entities:   7\r\n"), std::string::npos);
    EXPECT_NE(report.find("Exception:  ACCESS_VIOLATION (0xC0000005)\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Details:    write of 0x0000000000000000\r\n"), std::string::npos) << report;
    // Parent and child run the same program, so the parent's own file name is the module to
    // expect.
    const std::string self = fs::path(testing::internal::GetArgvs()[0]).filename().string();
    EXPECT_NE(report.find("Module:     " + self + " + 0x"), std::string::npos) << report;
    EXPECT_NE(report.find("Stack Trace:\r\n  [ 0] "), std::string::npos) << report;
    EXPECT_NE(report.find("CrashTest: about to fault"), std::string::npos) << report;
    // 43 characters are 41 equals signs and the two line-end characters.
    EXPECT_EQ(report.substr(report.size() - 43), "=========================================\r\n");
}

TEST_F(CrashReporterTest, TheFolderNamedAtInstallTakesBothFiles)
{
    // Where the game's folder cannot be written, the player names the user's folder of the game.
    fs::create_directories(folder / "own files");
    // The relative name is resolved in the child against the folder its SetUp entered. TearDown
    // removes the whole tree, so the subfolder needs no clean-up here.
    EXPECT_EXIT(CrashChild(FaultKind::NullWrite, "own files"), ::testing::ExitedWithCode(kAccessViolation), "");
    EXPECT_EQ(Word(ReadFileText(folder / "own files" / "orvek_crash.dmp"), 0), 0x504D444Du);
    EXPECT_NE(ReadFileText(folder / "own files" / "orvek_crash.txt").find("Exception:  ACCESS_VIOLATION"),
              std::string::npos);
    EXPECT_TRUE(Report().empty()) << "nothing in the working directory";
}

TEST_F(CrashReporterTest, DivideByZeroIsAnIntegerFault)
{
    EXPECT_EXIT(CrashChild(FaultKind::DivideByZero), ::testing::ExitedWithCode(kIntDivideByZero), "");

    const std::string report = Report();
    EXPECT_NE(report.find("Exception:  INT_DIVIDE_BY_ZERO (0xC0000094)\r\n"), std::string::npos) << report;
    // A division has no memory access to describe, so this line must be absent.
    EXPECT_EQ(report.find("Details:"), std::string::npos);
}

TEST_F(CrashReporterTest, DeepStackListsThirtyTwoFrames)
{
    EXPECT_EXIT(CrashChild(FaultKind::DeepNullWrite), ::testing::ExitedWithCode(kAccessViolation), "");

    const std::string report = Report();
    // Frames count from 0, so [31] is the thirty-second and [32] would be one too many.
    EXPECT_NE(report.find("  [31] "), std::string::npos) << report;
    EXPECT_EQ(report.find("  [32] "), std::string::npos);
}

// Wine's ntdll exports this function and the Windows one does not. The module is loaded in every
// process, so its handle can be looked up without loading it.
bool UnderWine() { return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(CrashReporterTest, StackOverflowIsReported)
{
    if (UnderWine()) {
        // It finds no room for the exception's frame on the exhausted stack and ends the process at once.
        GTEST_SKIP() << "Wine calls no exception filter for a stack overflow";
    }
    EXPECT_EXIT(CrashChild(FaultKind::StackOverflow), ::testing::ExitedWithCode(kStackOverflow), "");

    const std::string report = Report();
    EXPECT_NE(report.find("Exception:  STACK_OVERFLOW (0xC00000FD)\r\n"), std::string::npos) << report;
    // The closing line shows that the writing ran to its end in spite of the exhausted stack.
    EXPECT_EQ(report.substr(report.size() - 43), "=========================================\r\n") << report;
}

// Serves as a recognisable address to compare with; it would pass any exception on.
LONG WINAPI OwnFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

TEST(CrashHandlerInstallTest, UninstallRestoresThePreviousFilter)
{
    const LPTOP_LEVEL_EXCEPTION_FILTER original = ::SetUnhandledExceptionFilter(&OwnFilter);

    CrashHandler::Install();
    EXPECT_TRUE(CrashHandler::IsInstalled());
    // The current filter is read by swapping in null, since the call returns the one it replaces.
    // The next line puts it back at once, so that Uninstall finds the handler's own filter in
    // place.
    const LPTOP_LEVEL_EXCEPTION_FILTER during = ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(during);
    EXPECT_NE(during, nullptr);
    EXPECT_NE(during, &OwnFilter);

    CrashHandler::Uninstall();
    EXPECT_FALSE(CrashHandler::IsInstalled());
    // One call does two jobs: it returns the filter Uninstall left, which must be OwnFilter, and
    // gives the process back the one it had before the test.
    EXPECT_EQ(::SetUnhandledExceptionFilter(original), &OwnFilter);
}

} // namespace
