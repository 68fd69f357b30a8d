#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "Support/TemporaryFiles.h"

// A writer killed mid-save, as this executable started again, and writers side by side on one save folder.
// Windows refuses to replace a file that is open anywhere, also for a reader that allows its deletion, so each
// writer meets the other's replacement and the reader's open file.
namespace {

using Orvek::Gameplay::LocalSaveBackend;
using Orvek::Testing::ReadFileText;
using Orvek::Testing::TempFolder;
using Orvek::Testing::TemporaryFiles;

constexpr const char* kWriterVariable = "ORVEK_TEST_SAVE_WRITER";

/// Two large documents that differ throughout, so a torn file matches neither.
std::string LargeDocument(char fill)
{
    return std::string("{\"fill\": \"") + fill + "\", \"payload\": \"" + std::string(256u << 10, fill) + "\"}";
}

// Started again with the variable set, the executable is the killed test's writer: it saves its two documents
// in turn into that folder until it is ended, before any test runs.
[[maybe_unused]] const bool sWriter = [] {
    const char* folder = std::getenv(kWriterVariable);
    if (folder == nullptr) {
        return false;
    }
    const std::string a = LargeDocument('a');
    const std::string b = LargeDocument('b');
    LocalSaveBackend writer(folder);
    for (int i = 0;; ++i) {
        writer.Write("slot_00.orvsave", i % 2 == 0 ? b : a);
    }
}();

/// This executable started as a writer into the folder, or a null handle.
HANDLE StartWriter(const std::filesystem::path& folder)
{
    char self[MAX_PATH] = {};
    if (::GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) {
        return nullptr;
    }
    ::SetEnvironmentVariableA(kWriterVariable, folder.string().c_str());
    std::string command = std::string("\"") + self + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &process);
    ::SetEnvironmentVariableA(kWriterVariable, nullptr);
    if (!started) {
        return nullptr;
    }
    ::CloseHandle(process.hThread);
    return process.hProcess;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int rounds = 0;
    for (; rounds < 8 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        ASSERT_TRUE(backend.Write("slot_00.orvsave", a));
        const HANDLE writer = StartWriter(temp.Path());
        ASSERT_NE(writer, nullptr) << "CreateProcessA failed: " << ::GetLastError();
        // A process takes a while to start: the kill lands once the writer has changed the file.
        std::string text = a;
        const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text == a && std::chrono::steady_clock::now() < started &&
               ::WaitForSingleObject(writer, 0) == WAIT_TIMEOUT) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            text = ReadFileText(temp / "slot_00.orvsave");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::TerminateProcess(writer, 1);
        ASSERT_EQ(::WaitForSingleObject(writer, 10000), WAIT_OBJECT_0);
        ::CloseHandle(writer);
        ASSERT_NE(text, a) << "round " << rounds << ": the writer saved nothing";
        text = ReadFileText(temp / "slot_00.orvsave");
        ASSERT_TRUE(text == a || text == b) << "round " << rounds << ": " << text.size() << " bytes";
    }
    EXPECT_GE(rounds, 3);
}

TEST(LocalSaveBackendTest, TwoWritersOfOneFolderLoseNoSaveAndNeverShowAPartOfOne)
{
    // Two players of one user write the same slot and meta file every frame while a third reads them.
    TempFolder temp;
    const std::string a(256u << 10, 'a');
    const std::string b(256u << 10, 'b');
    LocalSaveBackend backend(temp.Path().string());
    ASSERT_TRUE(backend.Write("slot_00.orvsave", a));
    ASSERT_TRUE(backend.Write("meta.orvsave", a));
    std::atomic<int> failures{0};
    std::atomic<int> running{2};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            LocalSaveBackend writer(temp.Path().string());
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                failures += !writer.Write("slot_00.orvsave", (i + w) % 2 == 0 ? b : a);
                failures += !writer.Write("meta.orvsave", (i + w) % 2 == 0 ? a : b);
            }
            --running;
        });
    }
    int reads = 0;
    int wrong = 0;
    while (running > 0) {
        for (const char* key : {"slot_00.orvsave", "meta.orvsave"}) {
            std::string text;
            ++reads;
            wrong += !backend.Read(key, text) || (text != a && text != b);
        }
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures, 0) << "saves failed";
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
    EXPECT_TRUE(TemporaryFiles(temp.Path()).empty());
}

TEST(LocalSaveBackendTest, ASaveFolderUnderANameBeyondAsciiKeepsItsSaves)
{
    // A user folder named so: the narrow environment and narrow file calls spell it in the ANSI code page,
    // which has no such letters, so the saves would go to another folder or none.
    TempFolder temp;
    const std::filesystem::path roaming = temp.Path() / L"Benutzer Jos\u00e9 \u30e6\u30fc\u30b6\u30fc";
    ASSERT_TRUE(std::filesystem::create_directory(roaming));
    const std::u8string utf8 = roaming.u8string();
    const Orvek::Testing::ScopedVariable appData("APPDATA", reinterpret_cast<const char*>(utf8.c_str()));

    LocalSaveBackend backend("");
    ASSERT_TRUE(backend.Write("slot_00.orvsave", "{\"level\": 3}"));
    const std::filesystem::path saved = roaming / L"orvek" / L"saves" / L"slot_00.orvsave";
    EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << "no save at its place under the user's folder";
    EXPECT_TRUE(backend.Exists("slot_00.orvsave"));
    std::string read;
    ASSERT_TRUE(backend.Read("slot_00.orvsave", read));
    EXPECT_EQ(read, "{\"level\": 3}");
    // A second write replaces the file in the same folder.
    ASSERT_TRUE(backend.Write("slot_00.orvsave", "{\"level\": 4}"));
    EXPECT_EQ(ReadFileText(saved), "{\"level\": 4}");
    EXPECT_TRUE(backend.Delete("slot_00.orvsave"));
    EXPECT_FALSE(std::filesystem::exists(saved));
}

} // namespace
