/*
 * Runs the size-limited file read and the file creation that follows no links against real files,
 * folders, FIFOs, links and a device. The read test walks a table of paths and compares status,
 * bytes and log for each. The creation test first tries names that must be refused, then reads the
 * link's target back to see that it kept its text, and last truncates that target under its own
 * name.
 */
#include "Platform/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;
using Orvek::FileReadStatus;
using Orvek::ReadRegularFile;

namespace {

// Every kind of path a game can name where a file is expected: each must end at once with its status.
TEST(RegularFile, EveryKindOfPathEndsWithItsStatusWithoutBlocking)
{
    Orvek::Testing::TempFolder folder;
    folder.WriteFile("game.json", "{\"a\": 1}");
    folder.WriteFile("empty.json", "");
    // One byte over the 4096 limit in the table, the smallest size that must be refused.
    folder.WriteFile("big.bin", std::string(4097, 'x'));
    fs::create_directories(folder / "scenes");
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    fs::create_symlink(folder / "game.json", folder / "link.json");
    // Reading follows links and judges what they lead to: link.json gives the file's bytes, while
    // this one is refused as a device.
    fs::create_symlink("/dev/zero", folder / "zero");

    struct Case {
        std::string path;
        uint64_t limit;
        FileReadStatus status;
        std::string logged; ///< a line the refusal leaves, or empty for none
        std::string bytes;
    };
    const Case cases[] = {
        {(folder / "game.json").string(), 4096, FileReadStatus::Ok, "", "{\"a\": 1}"},
        {(folder / "empty.json").string(), 4096, FileReadStatus::Ok, "", ""},
        {(folder / "link.json").string(), 4096, FileReadStatus::Ok, "", "{\"a\": 1}"},
        {(folder / "missing.json").string(), 4096, FileReadStatus::NotFound, "", ""},
        {(folder / "game.json/x").string(), 4096, FileReadStatus::NotFound, "", ""},
        {(folder / "scenes").string(), 4096, FileReadStatus::NotRegularFile, "not a regular file", ""},
        {(folder / "pipe").string(), 4096, FileReadStatus::NotRegularFile, "not a regular file", ""},
        {"/dev/zero", 4096, FileReadStatus::NotRegularFile, "not a regular file", ""},
        {(folder / "zero").string(), 4096, FileReadStatus::NotRegularFile, "not a regular file", ""},
        {(folder / "big.bin").string(), 4096, FileReadStatus::TooLarge, "file too large (4097 bytes, limit 4096)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Orvek::Testing::LogCapture log;
        // The old content shows that the buffer is overwritten on each outcome: a refused read
        // must leave it empty.
        std::string bytes = "stale";
        EXPECT_EQ(ReadRegularFile(c.path, bytes, c.limit), c.status);
        EXPECT_EQ(bytes, c.bytes);
        if (c.logged.empty()) {
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_TRUE(log.Contains(c.path) && log.Contains(c.logged));
        }
    }
}

TEST(RegularFile, CreatingRefusesLinksAndOtherKindsAndTruncatesAFile)
{
    Orvek::Testing::TempFolder folder;
    const fs::path target = folder.WriteFile("target.txt", "precious");
    fs::create_symlink(target, folder / "link.log");
    // Creating a file through this link would bring "nowhere" into being, which is checked below.
    fs::create_symlink(folder / "nowhere", folder / "dangling.log");
    fs::create_directories(folder / "dir.log");
    ASSERT_EQ(::mkfifo((folder / "pipe.log").c_str(), 0644), 0);

    for (const char* name : {"link.log", "dangling.log", "dir.log", "pipe.log"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Orvek::CreateFileNoFollow(folder / name), -1);
    }
    errno = 0;
    EXPECT_EQ(Orvek::CreateFileNoFollow(folder / "link.log"), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    std::string kept;
    ASSERT_EQ(ReadRegularFile(target, kept), FileReadStatus::Ok);
    EXPECT_EQ(kept, "precious");

    // "new" is shorter than "precious", so a file opened without truncation would read back as
    // "newcious".
    const int fd = Orvek::CreateFileNoFollow(target);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    ASSERT_EQ(ReadRegularFile(target, kept), FileReadStatus::Ok);
    EXPECT_EQ(kept, "new");
}

} // namespace
