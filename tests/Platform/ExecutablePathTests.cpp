#include <gtest/gtest.h>

#include <unistd.h>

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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Orvek::ParentDirectoryOf(c.path), c.parent) << c.path;
    }
}

TEST(ExecutablePathTest, WorkingDirectoryBecomesTheExecutablesFolder)
{
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    ASSERT_EQ(chdir("/"), 0);

    const std::string folder = Orvek::GetExecutableDirectory();
    ASSERT_FALSE(folder.empty());
    Orvek::SetWorkingDirectoryToExecutable();
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof(now)), nullptr);
    EXPECT_EQ(std::string(now), folder);

    ASSERT_EQ(chdir(before), 0);
}

} // namespace
