/*
 * Runs common POSIX command-line programs through RunChildProcess and checks the result it
 * reports: whether the program started, its exit code, its captured output and whether it ran out
 * of time.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/ChildProcess.h"
#include "Support/TempFolder.h"

using Orvek::Platform::RunChildProcess;

namespace {

TEST(ChildProcess, ReportsExitCodesAndMissingPrograms)
{
    EXPECT_EQ(RunChildProcess({"true"}, 10000).exitCode, 0);
    const auto failed = RunChildProcess({"false"}, 10000);
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitCode, 1);
    const auto missing = RunChildProcess({"orvek-no-such-program"}, 10000);
    EXPECT_FALSE(missing.started);
    // With an empty argument list there is no program to run, which is reported like a missing
    // one.
    EXPECT_FALSE(RunChildProcess({}, 10000).started);
}

TEST(ChildProcess, ArgumentsReachTheProgramUninterpretedAndOutputIsCaptured)
{
    Orvek::Testing::TempFolder folder;
    const std::string output = (folder / "out.txt").string();
    // No shell runs, so the quote, semicolon and dollar sign arrive as they are.
    const auto result = RunChildProcess({"echo", "a \"b\"; $HOME"}, 10000, output);
    EXPECT_EQ(result.exitCode, 0);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "a \"b\"; $HOME\n");
}

TEST(ChildProcess, IsKilledAfterTheTimeOut)
{
    const auto result = RunChildProcess({"sleep", "30"}, 200);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    // A killed program reports 1, the same code as an ordinary failure such as false above; only
    // timedOut tells them apart.
    EXPECT_EQ(result.exitCode, 1);
}

} // namespace
