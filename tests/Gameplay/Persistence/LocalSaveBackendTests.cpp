/*
 * Checks where the local backend keeps its saves and that a key's file is either replaced whole or
 * left as it was. The folder tests set environment variables for a scope and compare the resulting
 * paths. The file tests work in a temporary folder and look at the results both through the
 * backend and directly on disk. For failures, a table of write, flush and rename functions is
 * handed to the backend, and a file-level switch selects which of them fails.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Support/LogCapture.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "Support/TemporaryFiles.h"

namespace {

namespace fs = std::filesystem;
using Orvek::FileReplaceCalls;
using Orvek::Gameplay::LocalSaveBackend;
using Orvek::Testing::ReadFileText;
using Orvek::Testing::ScopedVariable;
using Orvek::Testing::TempFolder;
using Orvek::Testing::TemporaryFiles;

TEST(LocalSaveBackendTest, SaveFolderFollowsTheEnvironment)
{
    struct Case {
        const char* appData;
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // APPDATA comes before XDG_DATA_HOME, which comes before HOME. An empty variable counts like a
    // missing one, and a trailing slash is not doubled. Only the HOME case adds .local/share.
    const Case cases[] = {
        {"/a", "/x", "/h", "/a/orvek/saves/"},
        {"/a/", nullptr, "/h", "/a/orvek/saves/"},
        {nullptr, "/x", "/h", "/x/orvek/saves/"},
        {"", "/x", "/h", "/x/orvek/saves/"},
        {nullptr, nullptr, "/h", "/h/.local/share/orvek/saves/"},
    };
    for (const Case& c : cases) {
        ScopedVariable appData("APPDATA", c.appData);
        ScopedVariable xdg("XDG_DATA_HOME", c.xdg);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(LocalSaveBackend::GetSaveFolder(), c.folder) << (c.appData ? c.appData : "(no APPDATA)");
        // An empty folder argument selects the folder from the environment; a given one is used as
        // it stands, with a closing slash added if it lacks one.
        EXPECT_EQ(LocalSaveBackend("").GetFolder(), c.folder);
    }
    EXPECT_EQ(LocalSaveBackend("/games").GetFolder(), "/games/");
    EXPECT_EQ(LocalSaveBackend("/games/").GetFolder(), "/games/");

    // Each game saves in a folder of its own below that one.
    ScopedVariable appData("APPDATA", "/a");
    EXPECT_EQ(LocalSaveBackend::GetGameSaveFolder("Save Fixture"), "/a/orvek/saves/Save Fixture/");
    // The slash and the colon each become an underscore, so the title stays a single folder name
    // below saves.
    EXPECT_EQ(LocalSaveBackend::GetGameSaveFolder("../Other: Game"), "/a/orvek/saves/.._Other_ Game/");
}

TEST(LocalSaveBackendTest, WritesReadsAndDeletesWholeDocuments)
{
    TempFolder temp;
    LocalSaveBackend backend((temp / "deep/saves").string());
    EXPECT_EQ(backend.GetName(), "Local");
    // The marker text shows that a failed read leaves the caller's string alone.
    std::string out = "untouched";
    EXPECT_FALSE(backend.Read("slot_00.orvsave", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(backend.Delete("slot_00.orvsave")); // nothing to delete is no failure

    ASSERT_TRUE(backend.Write("slot_00.orvsave", "first")); // the folder and its parents are made
    ASSERT_TRUE(backend.Write("slot_00.orvsave", "second"));
    EXPECT_TRUE(backend.Exists("slot_00.orvsave"));
    EXPECT_TRUE(backend.Read("slot_00.orvsave", out));
    EXPECT_EQ(out, "second");
    EXPECT_TRUE(TemporaryFiles(temp / "deep/saves").empty());
    EXPECT_TRUE(backend.Delete("slot_00.orvsave"));
    EXPECT_FALSE(backend.Exists("slot_00.orvsave"));
}

TEST(LocalSaveBackendTest, RefusedKeysTouchNothing)
{
    // The saves sit one level down, so that "../x" would land in this test's own folder, not in a shared one.
    TempFolder temp;
    const fs::path saves = temp / "saves";
    LocalSaveBackend backend(saves.string());
    ASSERT_TRUE(backend.Write("slot_01.orvsave", "mine"));
    // Both kinds of slash and two dots in a row are refused, even inside a name as in "a..b", and
    // so is the empty key.
    for (const char* key : {"", "../x", "a/b", "a\\b", "a..b", "..", "/etc/passwd"}) {
        Orvek::Testing::LogCapture log;
        std::string out = "untouched";
        EXPECT_FALSE(backend.Write(key, "theirs")) << key;
        EXPECT_FALSE(backend.Read(key, out)) << key;
        EXPECT_EQ(out, "untouched") << key;
        EXPECT_FALSE(backend.Exists(key)) << key;
        EXPECT_FALSE(backend.Delete(key)) << key;
        // Four calls, four log entries: a false from Exists or Read alone could also mean that the
        // file is missing.
        EXPECT_EQ(log.Count("LocalSaveBackend: Rejected key"), 4u) << key;
    }
    // Only the accepted key's file is there: no shared stand-in file was written.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(saves)) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
    EXPECT_FALSE(fs::exists(temp / "x"));
}

int sFailWhich = 0; // 1 write, 2 fsync, 3 rename
int sFsyncCalls = 0;

// Stands in for the system's write. With no failure selected, the 12 bytes of "old document" take
// at least 12 calls, so the backend has to loop until the whole text is out.
ssize_t FailingWrite(int fd, const void* data, std::size_t size)
{
    if (sFailWhich == 1) {
        errno = ENOSPC;
        return -1;
    }
    // One byte at a time: short writes must be carried on, not taken for the whole.
    return Orvek::SystemFileReplaceCalls().write(fd, data, size > 0 ? 1 : 0);
}

int FailingFsync(int fd)
{
    // Counted before the failure check, so a failing flush counts too.
    ++sFsyncCalls;
    if (sFailWhich == 2) {
        errno = EIO;
        return -1;
    }
    return Orvek::SystemFileReplaceCalls().fsync(fd);
}

int FailingRename(const char* from, const char* to)
{
    if (sFailWhich == 3) {
        errno = EXDEV;
        return -1;
    }
    return Orvek::SystemFileReplaceCalls().rename(from, to);
}

TEST(LocalSaveBackendTest, AFailingWriteFlushOrRenameKeepsTheOldFile)
{
    TempFolder temp;
    const FileReplaceCalls calls{&FailingWrite, &FailingFsync, &FailingRename};
    // The backend gets the address of the table, which therefore has to live as long as the
    // backend does.
    LocalSaveBackend backend(temp.Path().string(), &calls);
    sFailWhich = 0;
    sFsyncCalls = 0;
    ASSERT_TRUE(backend.Write("meta.orvsave", "old document"));
    EXPECT_GE(sFsyncCalls, 1) << "the file is flushed before it is renamed";
    // Each step fails at a different depth: 1 before any byte is written, 2 with the new text
    // written but not flushed, 3 with a complete temporary file that cannot take its place. All
    // three must leave the old text and no temporary file.
    for (const int which : {1, 2, 3}) {
        sFailWhich = which;
        Orvek::Testing::LogCapture log;
        EXPECT_FALSE(backend.Write("meta.orvsave", "new document")) << which;
        EXPECT_TRUE(log.Contains("LocalSaveBackend: Write failed")) << which;
        EXPECT_EQ(ReadFileText(temp / "meta.orvsave"), "old document") << which;
        EXPECT_TRUE(TemporaryFiles(temp.Path()).empty()) << which;
    }
    // The switch is a global that outlives the test, so it goes back to no failure.
    sFailWhich = 0;
}

} // namespace
