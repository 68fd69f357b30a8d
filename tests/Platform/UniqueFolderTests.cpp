/*
 * Makes two folders from one pattern and checks that their names differ from each other and keep
 * everything before the pattern's last six characters, then tries two patterns that must fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/UniqueFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(UniqueFolderTest, EachCallMakesANewFolderAndAFailureLeavesThePatternAlone)
{
    const fs::path base = fs::temp_directory_path();
    const std::string pattern = (base / "orvek_unique_XXXXXX").string();
    std::string first = pattern;
    std::string second = pattern;
    ASSERT_TRUE(Orvek::Platform::MakeUniqueFolder(first));
    ASSERT_TRUE(Orvek::Platform::MakeUniqueFolder(second));
    EXPECT_NE(first, second);
    EXPECT_NE(first, pattern);
    EXPECT_EQ(first.substr(0, pattern.size() - 6), pattern.substr(0, pattern.size() - 6));
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_directory(second));
    fs::remove(first);
    fs::remove(second);

    // The first pattern has its marks but no parent folder, the second has no marks to replace.
    // Both strings must come back untouched.
    for (std::string refused : {(base / "orvek_missing_parent_91" / "XXXXXX").string(), (base / "no_marks").string()}) {
        const std::string before = refused;
        EXPECT_FALSE(Orvek::Platform::MakeUniqueFolder(refused)) << before;
        EXPECT_EQ(refused, before);
    }
}

} // namespace
