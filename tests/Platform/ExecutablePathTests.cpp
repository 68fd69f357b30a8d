/*
 * Checks how a parent folder is cut from a path as plain text, and that the process can move its
 * working directory to its own executable's folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/ExecutablePath.h"

namespace {

TEST(ExecutablePathTest, ParentKeepsTheRoot)
{
    struct {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/opt/game/OrvekPlayer", "/opt/game"},
        {"/OrvekPlayer", "/"},
        {"/opt//game//OrvekPlayer", "/opt//game"},
        {"OrvekPlayer", ""},
        {"", ""},
        {"game/bin/", "game"},
        {"C:\\Games\\Orvek\\OrvekPlayer.exe", "C:\\Games\\Orvek"},
        {"C:\\OrvekPlayer.exe", "C:\\"},
        {"d:/OrvekPlayer.exe", "d:/"},
        {"\\\\server\\share\\OrvekPlayer.exe", "\\\\server\\share"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Orvek::ParentDirectoryOf(c.path), c.parent) << c.path;
    }
}

TEST(ExecutablePathTest, WorkingDirectoryBecomesTheExecutablesFolder)
{
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    // Starting from the root keeps the test from passing merely because the directory was already
    // right.
    fs::current_path(before.root_path());

    const std::string folder = Orvek::GetExecutableDirectory();
    ASSERT_FALSE(folder.empty());
    Orvek::SetWorkingDirectoryToExecutable();
    EXPECT_EQ(fs::current_path(), fs::path(folder));
    EXPECT_TRUE(fs::exists(fs::path(folder) / fs::path(testing::internal::GetArgvs()[0]).filename()));

    // The working directory belongs to the whole process, so later tests would inherit the change.
    fs::current_path(before);
}

} // namespace
