// The platform calls under names beyond ASCII: each takes a UTF-8 name and must reach the file of that name,
// where a narrow call would read it in the ANSI code page and reach another one or none.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/ChildProcess.h"
#include "Platform/FileReplace.h"
#include "Platform/ReadOnlyFile.h"
#include "Platform/RegularFile.h"
#include "Platform/UniqueFolder.h"
#include "Platform/Utf8Path.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Orvek::Platform::PathFromUtf8;
using Orvek::Platform::PathToUtf8;

std::string ReadWide(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Utf8PathWin32Test, FolderFileAndProcessCallsReachTheNamedFile)
{
    Orvek::Testing::TempFolder temp;
    // The folder is made through the platform layer, under a name with Latin and Japanese letters.
    std::string folder = PathToUtf8(temp.Path()) + "\\caf\u00e9 \u30b9\u30c6\u30fc\u30b8 XXXXXX";
    ASSERT_TRUE(Orvek::Platform::MakeUniqueFolder(folder));
    const fs::path wideFolder = PathFromUtf8(folder);
    ASSERT_TRUE(fs::is_directory(wideFolder));
    EXPECT_EQ(wideFolder.filename().wstring().substr(0, 10), L"caf\u00e9 \u30b9\u30c6\u30fc\u30b8 ");

    const std::string scene = folder + "\\\u30b9\u30c6\u30fc\u30b81.json";
    std::string error;
    ASSERT_TRUE(Orvek::ReplaceFileDurably(PathFromUtf8(scene), "first", error)) << error;
    ASSERT_TRUE(Orvek::ReplaceFileDurably(PathFromUtf8(scene), "{\"entities\": []}", error)) << error;
    EXPECT_EQ(ReadWide(wideFolder / L"\u30b9\u30c6\u30fc\u30b81.json"), "{\"entities\": []}");
    EXPECT_EQ(std::distance(fs::directory_iterator(wideFolder), fs::directory_iterator()), 1)
        << "no temporary is left beside the file";

    std::string bytes;
    EXPECT_EQ(Orvek::ReadRegularFile(PathFromUtf8(scene), bytes), Orvek::FileReadStatus::Ok);
    EXPECT_EQ(bytes, "{\"entities\": []}");

    const Orvek::ReadOnlyFile file(scene);
    ASSERT_TRUE(file.IsOpen());
    char head[2] = {};
    EXPECT_EQ(file.ReadAt(0, head, sizeof(head)), 2);
    EXPECT_EQ(std::string(head, 2), "{\"");

    const std::string output = folder + "\\caf\u00e9.txt";
    const auto child = Orvek::Platform::RunChildProcess({ORVEK_TEST_CHILD, "echo", "hello"}, 20000, output);
    EXPECT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(ReadWide(wideFolder / L"caf\u00e9.txt").substr(0, 5), "hello");
}

TEST(Utf8PathWin32Test, BytesThatAreNotUtf8OpenNothing)
{
    // "caf\xE9" is "café" in the ANSI code page: it must not reach a file of that name.
    Orvek::Testing::TempFolder temp;
    std::ofstream(temp.Path() / L"caf\u00e9.json") << "kept";
    const std::string latin1 = PathToUtf8(temp.Path()) + "\\caf\xE9.json";
    EXPECT_TRUE(PathFromUtf8(latin1).empty());
    EXPECT_FALSE(Orvek::ReadOnlyFile(latin1).IsOpen());
    EXPECT_EQ(ReadWide(temp.Path() / L"caf\u00e9.json"), "kept");
}

} // namespace
