#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/ChildProcess.h"
#include "Support/TempFolder.h"

using Orvek::Platform::RunChildProcess;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ChildProcess, ReportsExitCodesAndMissingPrograms)
{
    EXPECT_EQ(RunChildProcess({ORVEK_TEST_CHILD, "exit", "0"}, 20000).exitCode, 0);
    const auto failed = RunChildProcess({ORVEK_TEST_CHILD, "exit", "3"}, 20000);
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.timedOut);
    EXPECT_EQ(failed.exitCode, 3);
    // A bare name is looked up in PATH, as the GLSL compiler is.
    EXPECT_EQ(RunChildProcess({"cmd", "/c", "exit 5"}, 20000).exitCode, 5);
    const auto missing = RunChildProcess({"orvek-no-such-program"}, 20000);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(RunChildProcess({}, 20000).started);
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedAndOutputIsCaptured)
{
    Orvek::Testing::TempFolder folder;
    const std::string output = (folder / "out.txt").string();
    // Each is one argument as the program's C runtime splits its command line again: spaces, quotes and the
    // backslashes before them, a trailing backslash, an empty argument, and what a shell would expand.
    const std::vector<std::string> arguments = {
        "plain", "a \"b\"; $HOME", "C:\\Program Files\\", "back\\\\\"slash",
        "",      "tab\there",      "%PATH% & ^|<>",       "\\\\server\\share",
    };
    std::vector<std::string> argv = {ORVEK_TEST_CHILD, "echo"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = RunChildProcess(argv, 20000, output);
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    for (const std::string& argument : arguments) {
        expected += argument + "\r\n";
    }
    EXPECT_EQ(ReadText(output), expected);
}

// The compiler gets its standard streams and none of the player's other handles (its log, its save files).
TEST(ChildProcess, InheritsNoHandleButItsStandardStreams)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE event = ::CreateEventA(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto value = std::to_string(reinterpret_cast<uintptr_t>(event));
    EXPECT_EQ(RunChildProcess({ORVEK_TEST_CHILD, "handle", value}, 20000).exitCode, 0) << "handle " << value;
    ::CloseHandle(event);
}

TEST(ChildProcess, IsKilledAfterTheTimeOut)
{
    const auto result = RunChildProcess({ORVEK_TEST_CHILD, "sleep", "30000"}, 200);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
}

} // namespace
