/*
 * Checks a polling file watcher against real files in a temporary folder. A test makes a file,
 * registers a callback with Watch, changes the file's time and calls Poll, which runs the
 * callbacks before it returns, so the counts can be read straight after. Times are set by hand
 * instead of waiting for the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "Assets/FileWatcher.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Orvek::Assets::FileWatcher;
using Orvek::Testing::LogCapture;
using Orvek::Testing::TempFolder;

class FileWatcherTest : public ::testing::Test {
protected:
    // Pins the new file to second 0, so the time Watch stores is known and a later SetTime with
    // another number is a change.
    std::string Make(const std::string& name)
    {
        const fs::path path = folder.WriteFile(name, "data");
        SetTime(path.string(), 0);
        return path.string();
    }
    /// Sets a file's time to a fixed base plus seconds, so tests never depend on the clock's resolution. The base
    /// is the test's start: the file clock's epoch differs between systems, and a time far from it may not fit the
    /// system's own file times.
    void SetTime(const std::string& path, int seconds) const
    {
        fs::last_write_time(path, m_Base + std::chrono::seconds(seconds));
    }
    FileWatcher::Callback Counter()
    {
        return [this](const std::string& path) { ++calls[path]; };
    }

    // Cut to whole seconds, so a file system with coarse times still keeps the value exactly.
    const fs::file_time_type m_Base =
        std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now());
    TempFolder folder;
    FileWatcher watcher;
    std::map<std::string, int> calls;
};

TEST_F(FileWatcherTest, ReportsEachChangeOnceInEitherDirection)
{
    const std::string path = Make("shader.frag");
    watcher.Watch(path, Counter());
    watcher.Poll();
    EXPECT_EQ(calls[path], 0);

    SetTime(path, 10);
    SetTime(path, 20); // two changes between polls
    // The stored time is compared with the present one, so changes between two polls merge into
    // one report.
    watcher.Poll();
    EXPECT_EQ(calls[path], 1);
    watcher.Poll();
    EXPECT_EQ(calls[path], 1);

    SetTime(path, -100); // restored from an older copy
    // An older time counts too: the check is for a different time, not a later one.
    watcher.Poll();
    EXPECT_EQ(calls[path], 2);
}

TEST_F(FileWatcherTest, WatchingAgainKeepsOneEntryWithTheNewCallback)
{
    const std::string path = Make("tex.png");
    int first = 0;
    int second = 0;
    watcher.Watch(path, [&](const std::string&) { ++first; });
    watcher.Watch(path, [&](const std::string&) { ++second; });
    EXPECT_EQ(watcher.GetWatchedCount(), 1u);
    SetTime(path, 5);
    watcher.Poll();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(FileWatcherTest, MissingFileIsNotWatched)
{
    LogCapture log;
    watcher.Watch((folder / "absent.png").string(), Counter());
    EXPECT_EQ(watcher.GetWatchedCount(), 0u);
    EXPECT_TRUE(log.Contains("FileWatcher: file does not exist: "));
}

TEST_F(FileWatcherTest, DeletedFileIsSkippedUntilItComesBack)
{
    const std::string path = Make("a.txt");
    watcher.Watch(path, Counter());
    fs::remove(path);
    watcher.Poll();
    EXPECT_EQ(calls[path], 0);
    folder.WriteFile("a.txt", "again");
    // The entry outlived the deletion with its old time of 0, so 30 reads as one change.
    SetTime(path, 30);
    watcher.Poll();
    EXPECT_EQ(calls[path], 1);
}

TEST_F(FileWatcherTest, ThrowingCallbackDoesNotStopTheOthers)
{
    const std::string bad = Make("bad.txt");
    const std::string good = Make("good.txt");
    int badCalls = 0;
    watcher.Watch(bad, [&](const std::string&) {
        ++badCalls;
        throw std::runtime_error("handler failed");
    });
    watcher.Watch(good, Counter());
    SetTime(bad, 1);
    SetTime(good, 1);
    watcher.Poll();
    // The second poll shows that the failed handler is not called again for the same change.
    watcher.Poll();
    EXPECT_EQ(badCalls, 1) << "the time was stored before the handler ran";
    EXPECT_EQ(calls[good], 1);
}

TEST_F(FileWatcherTest, NonAsciiAndBackslashPathsAreWatched)
{
    if (fs::path::preferred_separator == '\\') {
        GTEST_SKIP() << "a narrow path is read in the ANSI code page on Windows, so a UTF-8 name is not reached yet";
    }
    const std::string path = Make("t\xC3\xA9xtures/\xE6\xB0\xB4.png");
    // The same file, but with a backslash before its name. Where / is the separator a backslash is
    // an ordinary character, so the watcher has to convert it to find the file.
    const std::string stored = (folder.Path() / "t\xC3\xA9xtures").string() + "\\\xE6\xB0\xB4.png";
    std::string seen;
    watcher.Watch(stored, [&](const std::string& changed) { seen = changed; });
    ASSERT_EQ(watcher.GetWatchedCount(), 1u);
    SetTime(path, 3);
    watcher.Poll();
    EXPECT_EQ(seen, stored) << "the handler gets the path as it was registered";
}

TEST_F(FileWatcherTest, CallbackMayWatchAnotherFile)
{
    const std::string first = Make("first.txt");
    const std::string second = Make("second.txt");
    // Adds an entry while Poll is going through the watched files, so Poll must not rely on
    // iterators or references that an insertion would invalidate.
    watcher.Watch(first, [&](const std::string&) { watcher.Watch(second, Counter()); });
    SetTime(first, 1);
    watcher.Poll();
    EXPECT_EQ(watcher.GetWatchedCount(), 2u);
}

} // namespace
