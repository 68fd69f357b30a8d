#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Orvek::FileReplaceCalls;
using Orvek::Gameplay::LocalSaveBackend;
using Orvek::Testing::TempFolder;

std::string ReadAll(const fs::path& path)
{
    const std::vector<uint8_t> bytes = Orvek::Testing::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

/// Temporary files a write left in the folder.
std::vector<std::string> TemporaryFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

/// Sets or unsets an environment variable for the scope, then puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_Old = old;
        }
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_Old ? ::setenv(m_Name, m_Old->c_str(), 1) : ::unsetenv(m_Name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

TEST(LocalSaveBackendTest, SaveFolderFollowsTheEnvironment)
{
    struct Case {
        const char* appData;
        const char* xdg;
        const char* home;
        const char* folder;
    };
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
        EXPECT_EQ(LocalSaveBackend("").GetFolder(), c.folder);
    }
    EXPECT_EQ(LocalSaveBackend("/games").GetFolder(), "/games/");
    EXPECT_EQ(LocalSaveBackend("/games/").GetFolder(), "/games/");
}

TEST(LocalSaveBackendTest, WritesReadsAndDeletesWholeDocuments)
{
    TempFolder temp;
    LocalSaveBackend backend((temp / "deep/saves").string());
    EXPECT_EQ(backend.GetName(), "Local");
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
    for (const char* key : {"", "../x", "a/b", "a\\b", "a..b", "..", "/etc/passwd"}) {
        Orvek::Testing::LogCapture log;
        std::string out = "untouched";
        EXPECT_FALSE(backend.Write(key, "theirs")) << key;
        EXPECT_FALSE(backend.Read(key, out)) << key;
        EXPECT_EQ(out, "untouched") << key;
        EXPECT_FALSE(backend.Exists(key)) << key;
        EXPECT_FALSE(backend.Delete(key)) << key;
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

ssize_t FailingWrite(int fd, const void* data, std::size_t size)
{
    if (sFailWhich == 1) {
        errno = ENOSPC;
        return -1;
    }
    // One byte at a time: short writes must be carried on, not taken for the whole.
    return ::write(fd, data, size > 0 ? 1 : 0);
}

int FailingFsync(int fd)
{
    ++sFsyncCalls;
    if (sFailWhich == 2) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

int FailingRename(const char* from, const char* to)
{
    if (sFailWhich == 3) {
        errno = EXDEV;
        return -1;
    }
    return std::rename(from, to);
}

TEST(LocalSaveBackendTest, AFailingWriteFlushOrRenameKeepsTheOldFile)
{
    TempFolder temp;
    const FileReplaceCalls calls{&FailingWrite, &FailingFsync, &FailingRename};
    LocalSaveBackend backend(temp.Path().string(), &calls);
    sFailWhich = 0;
    sFsyncCalls = 0;
    ASSERT_TRUE(backend.Write("meta.orvsave", "old document"));
    EXPECT_EQ(sFsyncCalls, 2) << "the file and then its folder are flushed";
    for (const int which : {1, 2, 3}) {
        sFailWhich = which;
        Orvek::Testing::LogCapture log;
        EXPECT_FALSE(backend.Write("meta.orvsave", "new document")) << which;
        EXPECT_TRUE(log.Contains("LocalSaveBackend: Write failed")) << which;
        EXPECT_EQ(ReadAll(temp / "meta.orvsave"), "old document") << which;
        EXPECT_TRUE(TemporaryFiles(temp.Path()).empty()) << which;
    }
    sFailWhich = 0;
}

/// Two large documents that differ throughout, so a torn file matches neither.
std::string LargeDocument(char fill)
{
    nlohmann::json document = nlohmann::json::object();
    document["fill"] = std::string(1, fill);
    document["payload"] = std::string(256u << 10, fill);
    return document.dump(2);
}

TEST(LocalSaveBackendTest, AKilledWriterLeavesOneWholeDocument)
{
    TempFolder temp;
    const std::string a = LargeDocument('a');
    const std::string b = LargeDocument('b');
    LocalSaveBackend backend(temp.Path().string());
    ASSERT_TRUE(backend.Write("slot_00.orvsave", a));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMs(1, 40);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int rounds = 0;
    for (; rounds < 20 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LocalSaveBackend writer(temp.Path().string());
            for (int i = 0;; ++i) {
                writer.Write("slot_00.orvsave", i % 2 == 0 ? b : a);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string text = ReadAll(temp / "slot_00.orvsave");
        // Both documents are whole JSON, so a file equal to one of them parses whole.
        ASSERT_TRUE(text == a || text == b) << "round " << rounds << ": " << text.size() << " bytes";
    }
    EXPECT_GE(rounds, 3);
    EXPECT_FALSE(nlohmann::json::parse(ReadAll(temp / "slot_00.orvsave"), nullptr, false).is_discarded());
}

TEST(LocalSaveBackendTest, TwoWritersOfOneFolderLoseNoSaveAndNeverShowAPartOfOne)
{
    // Two players of one game on one save folder write the same slot and meta file every frame.
    TempFolder temp;
    const std::string a = LargeDocument('a');
    const std::string b = LargeDocument('b');
    LocalSaveBackend backend(temp.Path().string());
    ASSERT_TRUE(backend.Write("slot_00.orvsave", a));
    ASSERT_TRUE(backend.Write("meta.orvsave", a));
    pid_t writers[2] = {};
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            LocalSaveBackend writer(temp.Path().string());
            int failures = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                failures += !writer.Write("slot_00.orvsave", (i + w) % 2 == 0 ? b : a);
                failures += !writer.Write("meta.orvsave", (i + w) % 2 == 0 ? a : b);
            }
            ::_exit(std::min(failures, 100));
        }
    }
    int reads = 0;
    int wrong = 0;
    for (int done = 0; done < 2;) {
        for (const char* key : {"slot_00.orvsave", "meta.orvsave"}) {
            std::string text;
            ++reads;
            wrong += !backend.Read(key, text) || (text != a && text != b);
        }
        int status = 0;
        for (const pid_t writer : writers) {
            if (::waitpid(writer, &status, WNOHANG) == writer) {
                ++done;
                EXPECT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0) << "saves failed in one writer";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
    EXPECT_TRUE(TemporaryFiles(temp.Path()).empty());
}

} // namespace
