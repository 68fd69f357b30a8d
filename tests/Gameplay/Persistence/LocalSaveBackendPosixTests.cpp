/*
 * Checks that a save replaced on disk is whole at each moment a reader or a kill can meet it. One
 * test swaps the flush call for a counter. The others fork children that build their own backend
 * on the parent's temporary folder and write two known documents in turn, while the parent reads
 * and accepts only an exact match with one of the two. Parent and children share nothing but that
 * folder and the exit status, so a child reports its failures through its exit code.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Support/TempFolder.h"
#include "Support/TemporaryFiles.h"

// Writers killed mid-save and writers side by side, as processes forked from the test.
namespace {

namespace fs = std::filesystem;
using Orvek::Gameplay::LocalSaveBackend;
using Orvek::Testing::ReadFileText;
using Orvek::Testing::TempFolder;
using Orvek::Testing::TemporaryFiles;

int sFlushes = 0;

int CountingFsync(int fd)
{
    ++sFlushes;
    return ::fsync(fd);
}

TEST(LocalSaveBackendTest, AWriteFlushesTheFileAndThenItsFolder)
{
    TempFolder temp;
    // Only the flush is replaced. The table is passed by address and is declared before the
    // backend, so it outlives it.
    const Orvek::FileReplaceCalls calls{Orvek::SystemFileReplaceCalls().write, &CountingFsync,
                                        Orvek::SystemFileReplaceCalls().rename};
    LocalSaveBackend backend(temp.Path().string(), &calls);
    sFlushes = 0;
    ASSERT_TRUE(backend.Write("meta.orvsave", "document"));
    // Two flushes for one write: one for the file's content and one for the folder, whose entry
    // the rename changes.
    EXPECT_EQ(sFlushes, 2);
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
    // The fixed seed repeats the same row of delays on each run, and the delays from 1 to 40 ms
    // spread the kills over different points of a write.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMs(1, 40);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int rounds = 0;
    // A slow machine may reach the four seconds before 20 rounds, so the check after the loop asks
    // for only three.
    for (; rounds < 20 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LocalSaveBackend writer(temp.Path().string());
            // The loop has no exit, so the child never gets back into the test's code; only the
            // kill ends it. It starts with b because the file may still hold a.
            for (int i = 0;; ++i) {
                writer.Write("slot_00.orvsave", i % 2 == 0 ? b : a);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaping the child first makes sure that no write is under way when the file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string text = ReadFileText(temp / "slot_00.orvsave");
        // Both documents are whole JSON, so a file equal to one of them parses whole.
        ASSERT_TRUE(text == a || text == b) << "round " << rounds << ": " << text.size() << " bytes";
    }
    EXPECT_GE(rounds, 3);
    EXPECT_FALSE(nlohmann::json::parse(ReadFileText(temp / "slot_00.orvsave"), nullptr, false).is_discarded());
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
            // An exit status keeps only eight bits, so 256 failures would read as 0; the cap at
            // 100 prevents that. _exit also skips the destructors of the objects copied by the
            // fork.
            int failures = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                // The writers run in opposite phase: at i = 0 writer 0 saves b to the slot while
                // writer 1 saves a.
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
            // With WNOHANG the call returns 0 while the child runs and its pid once it has ended.
            // After that it returns -1, so no writer is counted twice.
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
