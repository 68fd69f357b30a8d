#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Support/TempFolder.h"
#include "TemporaryFiles.h"

// Writers side by side on one save folder. Windows refuses to replace a file that is open anywhere, also for a
// reader that allows its deletion, so each writer meets the other's replacement and the reader's open file.
namespace {

using Orvek::Gameplay::LocalSaveBackend;
using Orvek::Testing::TempFolder;
using Orvek::Testing::TemporaryFiles;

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

} // namespace
