#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Platform/FileReplace.h"
#include "Platform/Utf8Path.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Orvek::Testing::TempFolder;

TEST(FileReplaceTest, OnlyTheReplacementsOwnNamesAreItsTemporaries)
{
    struct NameCase {
        const char* name;
        bool temporary;
    };
    const NameCase cases[] = {
        {"slot_00.orvsave.Ab3xZ9.tmp", true},
        {"accessibility.json.k2m9qz.tmp", true},
        {"meta.orvsave.000000.tmp", true},
        {".abcdef.tmp", false},      // no file it replaces
        {"slot.abcde.tmp", false},   // five letters
        {"slot.abcdefg.tmp", false}, // seven
        {"slot_abcdef.tmp", false},  // no dot before the letters
        {"slot.ab-def.tmp", false},  // not a letter or digit
        {"slot.ab\xC3\xA9"
         "ef.tmp",
         false}, // a letter beyond ASCII
        {"slot.abcdef.TMP", false},
        {"slot.abcdef.tmp.old", false},
        {"accessibility.json.tmp", false}, // the one fixed name an older save used
        {"notes.tmp", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(Orvek::IsReplacementTemporary(c.name), c.temporary) << c.name;
    }
}

std::string sLeftTemporary;

/// A kill between the write and the rename: the temporary stays, nothing replaces the file.
int LeaveTheTemporary(const char* from, const char*)
{
    sLeftTemporary = from;
    return 0;
}

/// Dates the last write two minutes back; Windows sets no time on a folder, which then stays young.
void MakeOld(const fs::path& path)
{
    std::error_code error;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2), error);
    EXPECT_TRUE(!error || fs::is_directory(path)) << path << ": " << error.message();
}

TEST(FileReplaceTest, TheSweepRemovesOnlyOldTemporariesThatKilledWritesLeft)
{
    TempFolder temp;
    const Orvek::FileReplaceCalls killed{Orvek::SystemFileReplaceCalls().write, Orvek::SystemFileReplaceCalls().fsync,
                                         &LeaveTheTemporary};
    std::string error;
    ASSERT_TRUE(Orvek::ReplaceFileDurably(temp / "slot_00.orvsave", "cut short", error, killed)) << error;
    const fs::path old = Orvek::Platform::PathFromUtf8(sLeftTemporary);
    ASSERT_TRUE(Orvek::ReplaceFileDurably(temp / "meta.orvsave", "under way", error, killed)) << error;
    const fs::path young = Orvek::Platform::PathFromUtf8(sLeftTemporary);
    ASSERT_TRUE(fs::is_regular_file(old));
    ASSERT_TRUE(fs::is_regular_file(young));
    EXPECT_TRUE(Orvek::IsReplacementTemporary(Orvek::Platform::PathToUtf8(old.filename())));
    MakeOld(old);

    // However old, what is not named as a temporary of a replacement, or is no file, stays.
    std::vector<fs::path> kept = {temp.WriteFile("slot_01.orvsave", "a save"), temp.WriteFile("notes.tmp", "notes"),
                                  temp.WriteFile("accessibility.json.tmp", "{}")};
    fs::create_directories(temp / "folder.abcdef.tmp");
    kept.push_back(temp / "folder.abcdef.tmp");
    for (const fs::path& path : kept) {
        MakeOld(path);
    }

    EXPECT_EQ(Orvek::RemoveStaleReplacementTemporaries(temp.Path(), std::chrono::minutes(1)), 1u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(young)) << "a write a minute has not passed for may still be under way";
    for (const fs::path& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_EQ(Orvek::RemoveStaleReplacementTemporaries(temp / "missing", std::chrono::minutes(1)), 0u);
}

TEST(FileReplaceTest, AFolderTakesFilesWhenOneCanBeMadeThereAndKeepsNoProbe)
{
    TempFolder temp;
    EXPECT_TRUE(Orvek::CanCreateFilesIn(temp.Path()));
    EXPECT_TRUE(fs::is_empty(temp.Path())) << "the probe is removed again";
    EXPECT_FALSE(Orvek::CanCreateFilesIn(temp / "missing"));
    EXPECT_FALSE(Orvek::CanCreateFilesIn(temp.WriteFile("file", "not a folder")));
}

} // namespace
