#include "Platform/RegularFile.h"

#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;
using Orvek::FileReadStatus;
using Orvek::ReadRegularFile;

namespace {

/// A named pipe with a server end and nobody writing: a read that opened it as a file would wait for ever.
struct NamedPipe {
    std::string name = "\\\\.\\pipe\\orvek-test-" + std::to_string(::GetCurrentProcessId());
    HANDLE server =
        ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 0, 0, 0, nullptr);
    ~NamedPipe() { ::CloseHandle(server); }
};

// Every kind of path a game can name where a file is expected: each must end at once with its status. The
// Windows system has no FIFOs; its devices and named pipes stand in their place. Links are left out: Wine, which
// runs these tests, cannot make them.
TEST(RegularFile, EveryKindOfPathEndsWithItsStatusWithoutBlocking)
{
    Orvek::Testing::TempFolder folder;
    folder.WriteFile("game.json", "{\"a\": 1}");
    folder.WriteFile("empty.json", "");
    folder.WriteFile("console.json", "{}");
    folder.WriteFile("big.bin", std::string(4097, 'x'));
    fs::create_directories(folder / "scenes");
    NamedPipe pipe;
    ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);

    struct Case {
        std::string path;
        FileReadStatus status;
        std::string logged; ///< a line the refusal leaves, or empty for none
        std::string bytes;
    };
    const Case cases[] = {
        {(folder / "game.json").string(), FileReadStatus::Ok, "", "{\"a\": 1}"},
        {(folder / "console.json").string(), FileReadStatus::Ok, "", "{}"},
        {(folder / "empty.json").string(), FileReadStatus::Ok, "", ""},
        {(folder / "missing.json").string(), FileReadStatus::NotFound, "", ""},
        {(folder / "game.json/x").string(), FileReadStatus::NotFound, "", ""},
        {(folder / "scenes").string(), FileReadStatus::NotRegularFile, "not a regular file", ""},
        {"NUL", FileReadStatus::NotRegularFile, "not a regular file", ""},
        // Device names stand in every folder, with any extension.
        {(folder / "CON").string(), FileReadStatus::NotRegularFile, "not a regular file", ""},
        {(folder / "aux.json").string(), FileReadStatus::NotRegularFile, "not a regular file", ""},
        {(folder / "Com1.png").string(), FileReadStatus::NotRegularFile, "not a regular file", ""},
        {(folder / "lpt9 .txt").string(), FileReadStatus::NotRegularFile, "not a regular file", ""},
        {"\\\\.\\NUL", FileReadStatus::NotRegularFile, "not a regular file", ""},
        {pipe.name, FileReadStatus::NotRegularFile, "not a regular file", ""},
        {(folder / "big.bin").string(), FileReadStatus::TooLarge, "file too large (4097 bytes, limit 4096)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Orvek::Testing::LogCapture log;
        std::string bytes = "stale";
        EXPECT_EQ(ReadRegularFile(c.path, bytes, 4096), c.status);
        EXPECT_EQ(bytes, c.bytes);
        if (c.logged.empty()) {
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_TRUE(log.Contains(c.path) && log.Contains(c.logged));
        }
    }
}

TEST(RegularFile, CreatingRefusesOtherKindsAndTruncatesAFile)
{
    Orvek::Testing::TempFolder folder;
    const fs::path target = folder.WriteFile("target.txt", "precious");
    fs::create_directories(folder / "dir.log");

    errno = 0;
    EXPECT_EQ(Orvek::CreateFileNoFollow(folder / "dir.log"), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(Orvek::CreateFileNoFollow("NUL"), -1);

    const int fd = Orvek::CreateFileNoFollow(target);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::_write(fd, "new", 3), 3);
    ::_close(fd);
    std::string kept;
    ASSERT_EQ(ReadRegularFile(target, kept), FileReadStatus::Ok);
    EXPECT_EQ(kept, "new");

    const int fresh = Orvek::CreateFileNoFollow(folder / "fresh.log");
    ASSERT_GE(fresh, 0);
    ::_close(fresh);
    EXPECT_TRUE(fs::is_regular_file(folder / "fresh.log"));
}

} // namespace
