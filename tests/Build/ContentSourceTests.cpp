/*
 * Exercises the rules that decide which bytes a content path yields: a loose file, a pack entry or
 * nothing. The fixture lays out one game folder and one pack, then Source() builds a packed or
 * loose view over them, so the same path can be tried in both modes. Read prefers the loose file,
 * while ReadPacked stays with the pack when there is one. Paths that lead outside the folder are
 * refused before either place is consulted. The packed view works through the fixture's reader, so
 * closing the reader or cutting the pack file affects views that already exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Build/AssetReader.h"
#include "Build/ContentSource.h"
#include "Build/PackWriter.h"
#include "Build/ProjectFile.h"
#include "Support/LogCapture.h"
#include "Support/SpecialFiles.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Orvek::Build::AssetReader;
using Orvek::Build::ContentSource;
using Orvek::Build::PackWriter;
using Orvek::Testing::LogCapture;
using Orvek::Testing::TempFolder;

using Orvek::Testing::AsText;

/// A game folder below an outer folder that holds a file the game must never reach, with loose files and a pack
/// beside them. Some paths exist only loose, some only packed, one in both with different bytes.
class ContentSourceTest : public ::testing::Test {
protected:
    // Builds the layout the tests share. If the pack cannot be written or opened, the fatal
    // assertion here keeps the test body from running on half a fixture.
    void SetUp() override
    {
        outer.WriteFile("secret.txt", "outside");
        game = outer / "game";
        outer.WriteFile("game/textures/shared.png", "loose shared");
        outer.WriteFile("game/textures/loose.png", "loose only");
        outer.WriteFile("game/empty.txt", "");
        // A folder whose name looks like a file, at a path the pack also holds, shows that a loose
        // entry of the wrong kind still hides the packed one.
        fs::create_directories(game / "textures/folder.png");
        fifo = Orvek::Testing::MakeFifo(game / "textures/pipe.png");

        PackWriter writer;
        writer.Add("textures/shared.png", "packed shared");
        writer.Add("textures/packed.png", "packed only");
        writer.Add("textures\\windows.png", "stored with a backslash");
        writer.Add("textures/folder.png", "packed under a loose folder");
        writer.Add("empty-entry.txt", "");
        // Add returns the new entry, and fields changed on it end up in the pack. That is how the
        // broken entries are made: a checksum that does not match, and below, sizes that disagree
        // with the five bytes stored.
        writer.Add("broken/crc.bin", "bytes").crc32 = 0x12345678u;
        writer.Add("broken/size.bin", "bytes").originalSize = 6;
        // The claimed size is 2^40 bytes, one tebibyte, so a reader that trusted it would try to
        // allocate that much.
        writer.Add("broken/huge.bin", "bytes").originalSize = 1ull << 40;
        ASSERT_TRUE(writer.WriteTo(outer / "game.orvpak"));
        ASSERT_TRUE(reader.Open((outer / "game.orvpak").string(), ""));
    }

    // Both modes use the same game folder; the packed one adds the reader. The result is tied to
    // this fixture's reader, so it must not outlive the fixture.
    ContentSource Source(bool packed) const
    {
        return packed ? ContentSource::FromPack(reader, game) : ContentSource::FromFolder(game);
    }

    TempFolder outer;
    fs::path game;
    bool fifo = false; ///< false where the system has none
    // Declared after outer and so destroyed before it: the reader is gone before the temporary
    // folder that holds its pack.
    AssetReader reader;
};

TEST_F(ContentSourceTest, ReadTakesTheLooseFileElseThePacksEntry)
{
    // An empty string and no value are different results here: an empty file is a successful read
    // of zero bytes, a missing one is a failure.
    struct Case {
        bool packed;
        const char* path;
        std::optional<std::string> expected; ///< nothing: the read fails
        const char* logLine;                 ///< a line the read writes, or null for a silent one
    };
    // Separators and dot segments are evened out before the lookup, so
    // "./textures/x/../packed.png" finds textures/packed.png. This works in both directions, since
    // an entry stored with a backslash is found as well. A miss in a loose game is silent, while a
    // miss in a packed game is logged.
    const Case cases[] = {
        {false, "textures/shared.png", "loose shared", nullptr},
        {true, "textures/shared.png", "loose shared", nullptr}, // the loose file shadows the entry
        {true, "textures/loose.png", "loose only", nullptr},
        {false, "textures/packed.png", std::nullopt, nullptr}, // loose games have no pack
        {true, "textures/packed.png", "packed only", nullptr},
        {true, "textures\\packed.png", "packed only", nullptr},
        {true, "./textures/x/../packed.png", "packed only", nullptr},
        {true, "textures\\windows.png", "stored with a backslash", nullptr},
        {false, "textures\\shared.png", "loose shared", nullptr},
        {false, "empty.txt", "", nullptr},
        {true, "empty-entry.txt", "", nullptr},
        {false, "textures/missing.png", std::nullopt, nullptr},
        {true, "textures/missing.png", std::nullopt, "File not found in pack: textures/missing.png"},
        {true, "broken/crc.bin", std::nullopt, "CRC mismatch for broken/crc.bin"},
        {true, "broken/size.bin", std::nullopt, "Decompression failed for broken/size.bin"},
        // Refused before anything of that size is allocated.
        {true, "broken/huge.bin", std::nullopt, "File too large in pack (broken/huge.bin)"},
        // Whatever stands at the path on disk is the game's file: a folder there is not replaced by the entry.
        {true, "textures/folder.png", std::nullopt, "not a regular file"},
        {false, "textures/pipe.png", std::nullopt, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.packed ? "packed " : "loose ") + c.path);
        if (std::string(c.path) == "textures/pipe.png" && !fifo) {
            continue; // no FIFOs on this system
        }
        const ContentSource content = Source(c.packed);
        // Starting with a stray byte proves that a read replaces the buffer instead of appending
        // to it, and that a failed read leaves it empty.
        std::vector<uint8_t> bytes{'x'};
        LogCapture log;
        const bool read = content.Read(c.path, bytes);
        EXPECT_EQ(read, c.expected.has_value());
        EXPECT_EQ(AsText(bytes), c.expected.value_or(""));
        if (c.logLine != nullptr) {
            EXPECT_TRUE(log.Contains(c.logLine));
        } else {
            // The streamed message is evaluated only when the check fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
        }
    }
}

TEST_F(ContentSourceTest, RefusedPathsFailInBothModesWithOneWarningAndOpenNothing)
{
    const std::string absolute = (outer / "secret.txt").string();
    for (const bool packed : {false, true}) {
        const ContentSource content = Source(packed);
        // Covers climbing out with either separator, absolute and rooted paths, drive letters with
        // and without a slash, network shares, colons inside a name and the empty path.
        // "textures/../../secret.txt" goes down one level and up two, so it ends beside the game
        // folder. The Windows forms must be refused on every system, because there is no platform
        // check here.
        for (const std::string& path :
             {std::string("../secret.txt"), std::string("..\\secret.txt"), std::string("textures/../../secret.txt"),
              absolute, std::string("C:\\secret.txt"), std::string("C:secret.txt"), std::string("c:/secret.txt"),
              std::string("\\\\server\\share\\secret.txt"), std::string("//server/share/secret.txt"),
              std::string("\\secret.txt"), std::string("textures/a.png:hidden"), std::string("a:b"), std::string()}) {
            SCOPED_TRACE(std::string(packed ? "packed " : "loose ") + path);
            std::vector<uint8_t> bytes;
            LogCapture log;
            EXPECT_FALSE(content.Read(path, bytes));
            EXPECT_FALSE(content.ReadPacked(path, bytes));
            EXPECT_TRUE(bytes.empty());
            // One warning comes from Read and one from ReadPacked.
            EXPECT_EQ(log.Count("refusing path outside the content folder: " + path), 2u);
            EXPECT_EQ(log.Lines().size(), 2u) << "nothing but the refusals: the pack is not even asked";
            // The queries refuse the same paths but write nothing, so the count is still two after
            // them.
            EXPECT_FALSE(content.Exists(path));
            EXPECT_TRUE(content.FindLooseFile(path).empty());
            EXPECT_EQ(log.Lines().size(), 2u);
        }
    }
}

TEST_F(ContentSourceTest, ReadPackedKeepsAPackedGamesOwnFiles)
{
    const ContentSource packed = Source(true);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(packed.ReadPacked("textures/shared.png", bytes));
    EXPECT_EQ(AsText(bytes), "packed shared") << "a loose copy beside a packed game does not replace its own";
    LogCapture log;
    // The file exists loose, but a packed view does not fall back to it here, and the miss is
    // logged.
    EXPECT_FALSE(packed.ReadPacked("textures/loose.png", bytes));
    EXPECT_TRUE(log.Contains("File not found in pack: textures/loose.png"));

    const ContentSource loose = Source(false);
    // Without a pack, ReadPacked reads the loose file, so callers can use it in both modes.
    ASSERT_TRUE(loose.ReadPacked("textures/shared.png", bytes));
    EXPECT_EQ(AsText(bytes), "loose shared");
    EXPECT_EQ(loose.ReadPackedText("textures/loose.png"), "loose only");
}

TEST_F(ContentSourceTest, ExistsAndTheLooseFileTellWhereAReadWouldGo)
{
    const ContentSource packed = Source(true);
    LogCapture log;
    EXPECT_EQ(packed.FindLooseFile("textures/shared.png"), game / "textures/shared.png");
    EXPECT_TRUE(packed.Exists("textures/shared.png"));
    EXPECT_TRUE(packed.FindLooseFile("textures/packed.png").empty()) << "pack entries are not watched";
    EXPECT_TRUE(packed.Exists("textures\\packed.png"));
    EXPECT_TRUE(packed.Exists("textures\\windows.png"));
    // The folder is returned although reading it fails, which matches Read: whatever stands at the
    // loose path decides, and the pack entry behind it is not used.
    EXPECT_EQ(packed.FindLooseFile("textures/folder.png"), game / "textures/folder.png") << "any kind of entry";
    EXPECT_FALSE(packed.Exists("textures/missing.png"));
    EXPECT_FALSE(Source(false).Exists("textures/packed.png"));
    EXPECT_TRUE(log.Lines().empty()) << "asking where a file is writes nothing";
}

TEST_F(ContentSourceTest, NoContentAndAClosedPackReadNothing)
{
    std::vector<uint8_t> bytes;
    LogCapture log;
    // A default-constructed source has neither folder nor pack. Every request fails quietly, even
    // the ones a packed source would log.
    const ContentSource none;
    EXPECT_FALSE(none.Read("textures/shared.png", bytes));
    EXPECT_FALSE(none.ReadPacked("textures/shared.png", bytes));
    EXPECT_FALSE(none.Exists("textures/shared.png"));
    EXPECT_TRUE(none.ListFiles().empty());
    EXPECT_TRUE(log.Lines().empty());

    const ContentSource packed = Source(true);
    // The view was made while the pack was open. It asks the reader on each call rather than
    // keeping its own copy, so after Close the entry is reported as not found.
    reader.Close();
    EXPECT_FALSE(packed.ReadPacked("textures/packed.png", bytes));
    EXPECT_TRUE(log.Contains("File not found in pack: textures/packed.png"));
}

TEST_F(ContentSourceTest, AnEntryBeyondAPackThatShrankIsRefusedBeforeItsBytesAreAllocated)
{
    const ContentSource packed = Source(true);
    // The pack is cut after it was opened: the index still promises the entries.
    std::error_code error;
    // Thirty bytes are left, too few for the data of the entries. The path read below has no loose
    // copy, so the request has to reach the pack.
    fs::resize_file(outer / "game.orvpak", 30, error);
    ASSERT_FALSE(error) << error.message();
    std::vector<uint8_t> bytes;
    LogCapture log;
    EXPECT_FALSE(packed.Read("textures/packed.png", bytes));
    EXPECT_TRUE(log.Contains("Entry 'textures/packed.png' data region [")) << "refused by the size check";
}

TEST(ContentSource, ReadsProjectFilesFromThePackAndListsItsEntries)
{
    TempFolder folder;
    PackWriter writer;
    writer.Add("project.orvekproject", R"({"scenes": [{"name": "Main"}]})");
    ASSERT_TRUE(writer.WriteTo(folder / "game.orvpak"));
    // A loose project beside a packed game is not the game's.
    folder.WriteFile("project.orvekproject", R"({"scenes": [{"name": "Stray"}]})");
    AssetReader reader;
    ASSERT_TRUE(reader.Open((folder / "game.orvpak").string(), ""));
    const ContentSource content = ContentSource::FromPack(reader, folder.Path());

    Orvek::Build::ProjectFile project;
    // The project is read as one of the game's own files, so the packed scene wins over the loose
    // one. The listing below likewise holds the pack's entry and not what lies in the folder.
    ASSERT_TRUE(Orvek::Build::ReadProjectFile(content, project));
    EXPECT_EQ(project.scenes.at(0).name, "Main");
    EXPECT_EQ(content.ListFiles(), std::vector<std::string>{"project.orvekproject"});
}

TEST(ContentSource, LooseListingHasRelativeForwardSlashPathsOfRegularFiles)
{
    TempFolder outer;
    outer.WriteFile("secret.txt", "outside");
    outer.WriteFile("game/scenes/Main.json", "inside");
    fs::create_directories(outer / "game/empty-folder");
    const ContentSource content = ContentSource::FromFolder(outer / "game");
    // An exact comparison: the folders themselves, including the empty one, are not listed, and
    // neither is the file beside the game folder.
    EXPECT_EQ(content.ListFiles(), std::vector<std::string>{"scenes/Main.json"});
}

TEST(ContentSource, AFolderOrFifoWhereAProjectFileIsExpectedReadsAsEmpty)
{
    TempFolder game;
    fs::create_directories(game / "project.orvekproject");
    const bool fifo = Orvek::Testing::MakeFifo(game / "a.orvschema");
    const ContentSource content = ContentSource::FromFolder(game.Path());
    LogCapture log;
    // ReadPackedText has no separate failure result, so an unreadable file and an empty one both
    // give "". The log tells them apart.
    EXPECT_EQ(content.ReadPackedText("project.orvekproject"), "");
    if (fifo) {
        EXPECT_EQ(content.ReadPackedText("a.orvschema"), "");
    }
    // Counted before ReadProjectFile runs, so nothing it writes can change the number. One line
    // belongs to the folder and one to the FIFO, where the system has them.
    EXPECT_EQ(log.Count("not a regular file"), fifo ? 2u : 1u);
    Orvek::Build::ProjectFile project;
    EXPECT_FALSE(Orvek::Build::ReadProjectFile(content, project));
}

} // namespace
