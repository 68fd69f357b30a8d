/*
 * Checks the pack file code from the bottom up: the CRC-32, then the XOR masking of bytes with a
 * repeating key, then AssetReader on whole packs. The first two are compared with slow loops
 * defined here, across many lengths, alignments and key sizes. The reader tests fill a PackWriter,
 * write its bytes into a temporary folder, open that file and compare what the reader returns or
 * logs. Several tests compute byte positions by hand: entry data starts at offset 26 and follows
 * in the order of the Add calls. Changing the header size or the data order therefore moves every
 * such position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "Build/AssetReader.h"
#include "Build/Crc32.h"
#include "Build/PackKey.h"

#include <filesystem>

#include "Build/PackWriter.h"
#include "Support/LogCapture.h"
#include "Support/SpecialFiles.h"
#include "Support/TempFolder.h"

namespace {

using Orvek::Build::AssetReader;
using Orvek::Build::PackWriter;
using Orvek::Build::PackWriterEntry;
using Orvek::Testing::LogCapture;
using Orvek::Testing::TempFolder;

using Orvek::Testing::AsText;

// Gives each test its own folder and a closed reader. Tests that need a damaged pack call Build()
// on the writer, change the bytes and pass them to WriteBytes; the others hand the writer to
// Write.
class AssetReaderTest : public ::testing::Test {
protected:
    // The check does not stop the test, so the path comes back even if writing failed and the
    // following Open then fails as well.
    std::string Write(const PackWriter& writer)
    {
        const std::string path = (folder / "game.orvpak").string();
        EXPECT_TRUE(writer.WriteTo(path));
        return path;
    }
    // Uses the same file name as Write, so a test has one pack at a time under that name.
    std::string WriteBytes(const std::vector<uint8_t>& bytes)
    {
        return folder.WriteFile("game.orvpak", bytes).string();
    }

    TempFolder folder;
    // Declared after the folder, so it is destroyed first: the reader is gone before the folder's
    // own clean-up runs.
    AssetReader reader;
};

TEST(Crc32, MatchesTheStandardCheckValue)
{
    const std::string check = "123456789";
    EXPECT_EQ(Orvek::Build::ComputeCRC32(check.data(), check.size()), 0xCBF43926u);
    // No bytes leave the starting value of all ones as it is, and the final complement turns it
    // into 0. A null pointer must be accepted when the length is 0.
    EXPECT_EQ(Orvek::Build::ComputeCRC32(nullptr, 0), 0u);
}

/// One bit at a time, straight from the polynomial: the reference for the table and folding paths.
uint32_t BitwiseCrc32(const uint8_t* bytes, std::size_t length)
{
    // Starts at all ones and is complemented at the end, as CRC-32 requires. Without the starting
    // value, leading zero bytes would not change the result.
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Bits go through lowest first, so the register shifts right and the polynomial is in
            // its bit-reversed form. A register of 1 becomes 0xEDB88320, a register of 2 becomes
            // 1.
            crc = (crc & 1u) ? (0xEDB88320u ^ (crc >> 1)) : (crc >> 1);
        }
    }
    return ~crc;
}

TEST(Crc32, KnownValuesOfShortAndLongInputs)
{
    struct Case {
        std::string text;
        uint32_t crc;
    };
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    std::string foxes;
    for (int i = 0; i < 64; ++i) {
        foxes += fox; // 2,752 bytes: the long-input path
    }
    // Literal values tie the function to the standard. The long text is compared with the bitwise
    // loop instead, so it shows only that the two agree.
    const Case cases[] = {
        {"a", 0xE8B7BE43u},
        {fox, 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
        {foxes, BitwiseCrc32(reinterpret_cast<const uint8_t*>(foxes.data()), foxes.size())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvek::Build::ComputeCRC32(c.text.data(), c.text.size()), c.crc) << c.text.size() << " bytes";
    }
}

TEST(Crc32, EveryLengthAndAlignmentAgreesWithTheBitwiseDefinition)
{
    // The 16 spare bytes leave room for the largest offset: 15 + 1200 = 1215, within the 1216
    // bytes.
    std::vector<uint8_t> bytes(1200 + 16);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        // A linear generator with a fixed seed, so a failure repeats on every run. The byte is
        // taken from bits 16 to 23 because the lowest bits of such a generator repeat after very
        // few steps; bit 0 merely alternates.
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    // Tries offsets 0, 5, 10 and 15.
    for (std::size_t offset = 0; offset < 16; offset += 5) {
        for (std::size_t length = 0; length <= 1200; ++length) {
            // An assertion that ends the test at the first mismatch, as one fault could otherwise
            // report thousands of lengths.
            ASSERT_EQ(Orvek::Build::ComputeCRC32(bytes.data() + offset, length),
                      BitwiseCrc32(bytes.data() + offset, length))
                << length << " bytes at offset " << offset;
        }
    }
}

TEST(PackObfuscation, EveryByteIsXoredWithTheKeyByteOfItsPosition)
{
    // The one-byte key repeats at every position, the middle one wraps many times, and the
    // 5000-byte key is longer than the 4095-byte block but wraps once in the 9001-byte block.
    for (const std::string& key :
         std::vector<std::string>{"k", "kettle_orbit_fawn_prism_318", std::string(5000, 'z')}) {
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{9001}}) {
            std::vector<uint8_t> block(length);
            for (std::size_t i = 0; i < length; ++i) {
                // A pattern that can be computed again from the index, so no copy of the input is
                // needed for the check below. Byte 5 is 35 (0x23), and with the key "k" (0x6B) it
                // must become 0x48.
                block[i] = static_cast<uint8_t>(i * 7);
            }
            Orvek::Build::ApplyPackObfuscation(block.data(), block.size(), key);
            for (std::size_t i = 0; i < length; ++i) {
                ASSERT_EQ(block[i], static_cast<uint8_t>(static_cast<uint8_t>(i * 7) ^ key[i % key.size()]))
                    << "byte " << i << " of " << length << ", key of " << key.size();
            }
        }
    }
}

TEST(PackObfuscation, BlockwiseRestoreGivesTheBytesAndCrcOfTheWholeFile)
{
    // Long inputs run the wide folding for many blocks; the restorer walks them in its own blocks.
    for (const std::string& key :
         std::vector<std::string>{"", "k", "kettle_orbit_fawn_prism_318", std::string(70, 'z')}) {
        for (const std::size_t length : {std::size_t{255}, std::size_t{256}, std::size_t{4113}, std::size_t{200'003}}) {
            std::vector<uint8_t> plain(length);
            uint32_t state = 777;
            for (uint8_t& byte : plain) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<uint8_t>(state >> 16);
            }
            // Holds the masked form after the next step, while plain stays untouched as the
            // expected result.
            std::vector<uint8_t> block = plain;
            Orvek::Build::ApplyPackObfuscation(block.data(), block.size(), key); // XOR is its own inverse
            // Restoring works in place, so the one-call check gets its own copy and block stays
            // masked for the blockwise check.
            std::vector<uint8_t> whole = block;
            // The returned CRC is that of the restored bytes, not of the masked ones passed in.
            EXPECT_EQ(Orvek::Build::RestorePackBytes(whole.data(), whole.size(), key),
                      BitwiseCrc32(plain.data(), plain.size()))
                << length << " bytes, key of " << key.size();
            EXPECT_EQ(whole, plain);

            Orvek::Build::PackRestorer restorer(key);
            // The restorer carries the key position and the CRC from one call to the next, so the
            // pieces must be passed in file order. Each piece is three whole blocks except the
            // last, which min() cuts to the bytes left.
            for (std::size_t done = 0; done < length; done += restorer.BlockSize() * 3) {
                restorer.Restore(block.data() + done, std::min(restorer.BlockSize() * 3, length - done));
            }
            EXPECT_EQ(restorer.Crc(), BitwiseCrc32(plain.data(), plain.size())) << length << " bytes in blocks";
            EXPECT_EQ(block, plain);
        }
    }
}

TEST(PackObfuscation, UnmaskingWalkGivesTheXoredBytesAndTheirCrc)
{
    // Periods that the wide folding takes (multiples of 256) and one it must leave to the plain loop; lengths
    // around the folding's thresholds and across several periods, at odd offsets.
    std::vector<uint8_t> mask(4096);
    uint32_t seed = 5;
    for (uint8_t& byte : mask) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16); // no period shorter than the mask's own
    }
    for (const std::size_t period : {std::size_t{256}, std::size_t{768}, std::size_t{4096}, std::size_t{100}}) {
        for (const std::size_t length : {std::size_t{0}, std::size_t{255}, std::size_t{1023}, std::size_t{1024},
                                         std::size_t{1300}, std::size_t{9999}, std::size_t{70'001}}) {
            for (const std::size_t offset : {std::size_t{0}, std::size_t{3}}) {
                std::vector<uint8_t> bytes(length + offset);
                uint32_t state = 99;
                for (uint8_t& byte : bytes) {
                    state = state * 1103515245u + 12345u;
                    byte = static_cast<uint8_t>(state >> 16);
                }
                std::vector<uint8_t> expected(bytes.begin() + offset, bytes.end());
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    // The mask position counts from the first byte processed, not from the start
                    // of the buffer, so the offset plays no part in it. With period 100, byte 250
                    // is XORed with mask[50].
                    expected[i] ^= mask[i % period];
                }
                // This function takes and returns the running CRC state without the final
                // complement, so that calls can be chained. The caller therefore supplies the
                // all-ones start and complements the result.
                const uint32_t crc = ~Orvek::Build::UnmaskAndUpdateCRC32(0xFFFFFFFFu, bytes.data() + offset, length,
                                                                         mask.data(), period);
                EXPECT_EQ(crc, BitwiseCrc32(expected.data(), expected.size()))
                    << length << " bytes at offset " << offset << ", period " << period;
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + offset))
                    << length << " bytes at offset " << offset << ", period " << period;
            }
        }
    }
}

/// The reader's first form: each byte XORed with the key byte of its position, then one table step of the CRC.
uint32_t RestoreOneByteAtATime(uint8_t* bytes, std::size_t length, const std::string& key)
{
    // Built once, on the first call, and shared by the later ones. Each entry is the CRC register
    // after eight bit steps from its index: 128 shifts down to 1 in seven steps, and the eighth
    // gives 0xEDB88320.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> entries(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1u) ? (0xEDB88320u ^ (value >> 1)) : (value >> 1);
            }
            entries[i] = value;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        // Guards the modulo below, which would divide by zero for a key of length 0; such a key
        // leaves the bytes unchanged.
        if (!key.empty()) {
            bytes[i] ^= static_cast<uint8_t>(key[i % key.size()]);
        }
        // Must come after the XOR, because the CRC covers the restored byte. The low eight bits of
        // the register select the table entry that replaces them.
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

TEST(PackObfuscation, RestoringAgreesWithOneByteAtATimeAtEveryLengthAndAlignment)
{
    // Every length up to past the wide folding's threshold, at odd addresses, with keys shorter and longer than
    // one folding step and one whose repeat is a whole number of steps.
    std::vector<uint8_t> source(1100 + 8);
    // The eight spare bytes leave at least one byte behind the range even at offset 7 with length
    // 1100, so a write past the end would show.
    uint32_t state = 4242;
    for (uint8_t& byte : source) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    for (const std::string& key : std::vector<std::string>{"", "k", "kettle_orbit_fawn_prism_318",
                                                           std::string(256, 'q'), std::string(301, 'w')}) {
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
            for (std::size_t length = 0; length <= 1100; ++length) {
                std::vector<uint8_t> expected(source.begin() + offset, source.begin() + offset + length);
                const uint32_t expectedCrc = RestoreOneByteAtATime(expected.data(), expected.size(), key);
                // A fresh copy for each length, since restoring changes it in place and source
                // must stay as the reference for the bytes outside the range.
                std::vector<uint8_t> bytes = source;
                ASSERT_EQ(Orvek::Build::RestorePackBytes(bytes.data() + offset, length, key), expectedCrc)
                    << length << " bytes at offset " << offset << ", key of " << key.size();
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + offset))
                    << length << " bytes at offset " << offset << ", key of " << key.size();
                // Wide steps could write whole vectors over the edges of the range, so the bytes
                // before and after it must equal the source.
                ASSERT_TRUE(std::equal(source.begin(), source.begin() + offset, bytes.begin()) &&
                            std::equal(source.begin() + offset + length, source.end(), bytes.begin() + offset + length))
                    << "bytes around " << length << " at offset " << offset << " were touched";
            }
        }
    }
}

TEST_F(AssetReaderTest, RoundTripsFilesWrittenByThePackWriter)
{
    PackWriter writer;
    writer.Add("_build/manifest.json", R"({"startScene":"main"})");
    writer.Add("scenes/Main Scene.json", "{\"entities\":[]}");
    // The path holds UTF-8 bytes outside ASCII, and the contents include zero bytes, one of them
    // last, so neither text conversion nor a stop at a zero byte would pass.
    writer.Add("textures/\xC3\xA9t\xC3\xA9.png", std::vector<uint8_t>{0, 1, 2, 255, 0});
    writer.Add("empty.txt", "");
    LogCapture log;
    ASSERT_TRUE(reader.Open(Write(writer), Orvek::Build::DefaultPackKey()));
    EXPECT_TRUE(log.Contains("Opened pack: "));
    EXPECT_TRUE(log.Contains("(4 files)"));

    const std::vector<std::string> listed = reader.ListFiles();
    // Compared as sets, so the test does not depend on the order in which the reader lists its
    // files.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"_build/manifest.json", "scenes/Main Scene.json", "textures/\xC3\xA9t\xC3\xA9.png",
                                     "empty.txt"}));
    EXPECT_EQ(AsText(reader.ReadFile("_build/manifest.json")), R"({"startScene":"main"})");
    EXPECT_EQ(reader.ReadFile("textures/\xC3\xA9t\xC3\xA9.png"), (std::vector<uint8_t>{0, 1, 2, 255, 0}));
    EXPECT_TRUE(reader.ReadFile("empty.txt").empty());

    reader.Close();
    EXPECT_TRUE(reader.ListFiles().empty());
    EXPECT_TRUE(reader.ReadFile("_build/manifest.json").empty());
}

TEST_F(AssetReaderTest, EmptyKeyFallsBackToTheBuiltInKeyWithoutNamingIt)
{
    PackWriter writer;
    writer.Add("a.txt", "alpha");
    LogCapture log;
    ASSERT_TRUE(reader.Open(Write(writer), ""));
    EXPECT_EQ(AsText(reader.ReadFile("a.txt")), "alpha");
    EXPECT_TRUE(log.Contains("No encryption key provided — using default obfuscation key"));
    // The log may say that the built-in key is in use, but no line may contain the key itself.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find(Orvek::Build::DefaultPackKey()), std::string::npos) << line;
    }
}

TEST_F(AssetReaderTest, EmptyPackOpensWithNoFiles)
{
    PackWriter writer;
    const std::string path = Write(writer);
    // With no entries there is neither data nor index: 26 bytes before the data and an 8-byte
    // footer make 34.
    EXPECT_EQ(std::filesystem::file_size(path), 34u);
    LogCapture log;
    // The writer was not given this key, yet the pack opens: an index of no bytes is the same
    // under every key, and so is its CRC.
    ASSERT_TRUE(reader.Open(path, "k"));
    EXPECT_TRUE(log.Contains("(0 files)"));
    EXPECT_TRUE(reader.ListFiles().empty());
}

TEST_F(AssetReaderTest, WrongKeyFailsOnTheIndexCrcAndTheReaderCanBeOpenedAgain)
{
    PackWriter writer("right key");
    writer.Add("a.txt", "alpha");
    const std::string path = Write(writer);
    LogCapture log;
    EXPECT_FALSE(reader.Open(path, "wrong key"));
    EXPECT_TRUE(log.Contains("Pack index CRC mismatch (file corrupted or wrong key)"));
    // The same reader object is used again, so the failed Open must leave nothing behind that
    // disturbs the next one.
    ASSERT_TRUE(reader.Open(path, "right key"));
    EXPECT_EQ(AsText(reader.ReadFile("a.txt")), "alpha");
}

// One way to spoil a pack and the message it must cause. The damage function gets the writer and
// the bytes already built from it: it either edits the bytes directly or changes the writer and
// replaces the bytes with a new build.
struct CorruptPackCase {
    const char* name;
    void (*damage)(PackWriter& writer, std::vector<uint8_t>& bytes);
    const char* message;
    bool absent = false; ///< no pack file at the path at all
};

// Keeps the first size bytes. The size must not exceed the length, since the end iterator would
// then lie outside the vector.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, std::size_t size)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// The positions rest on the two entries that CorruptPackTest adds: "first file" takes bytes 26 to
// 35, "second file" 36 to 46, and the index starts at 47. A cut to 20 bytes thus ends in the
// header and one to 30 in the first entry's data. The last 8 bytes are the footer, so size - 10
// lies in the index.
const CorruptPackCase kCorruptPacks[] = {
    {"missing file", [](PackWriter&, std::vector<uint8_t>&) {}, "Cannot open pack file", true},
    {"empty file", [](PackWriter&, std::vector<uint8_t>& bytes) { bytes.clear(); }, "Invalid pack file (bad magic)"},
    {"bad magic", [](PackWriter&, std::vector<uint8_t>& bytes) { bytes[3] = 'X'; }, "Invalid pack file (bad magic)"},
    {"cut inside header", [](PackWriter&, std::vector<uint8_t>& bytes) { bytes = Cut(bytes, 20); },
     "Pack file truncated"},
    {"cut before the index", [](PackWriter&, std::vector<uint8_t>& bytes) { bytes = Cut(bytes, 30); },
     "Pack file truncated"},
    {"cut in the index", [](PackWriter&, std::vector<uint8_t>& bytes) { bytes = Cut(bytes, bytes.size() - 12); },
     "Pack footer size mismatch"},
    {"version 0",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         writer.version = 0;
         bytes = writer.Build();
     },
     "Unsupported pack format version 0 (max supported: 1)"},
    {"version 2",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         writer.version = 2;
         bytes = writer.Build();
     },
     "Unsupported pack format version 2 (max supported: 1)"},
    {"footer size",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         writer.indexSize = 3;
         bytes = writer.Build();
     },
     "Pack footer size mismatch"},
    {"index CRC",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         writer.indexCrc32 = 0x12345678;
         bytes = writer.Build();
     },
     "Pack index CRC mismatch"},
    {"index byte flipped", [](PackWriter&, std::vector<uint8_t>& bytes) { bytes[bytes.size() - 10] ^= 0x40; },
     "Pack index CRC mismatch"},
    {"entry count too large",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         writer.entryCount = 1000001;
         bytes = writer.Build();
     },
     "Pack entry count too large (1000001, max 1000000)"},
    {"fewer records than announced",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         // One more than the two records present, so parsing runs out of index after the second.
         writer.entryCount = 3;
         bytes = writer.Build();
     },
     "Pack index truncated: expected 3 entries, parsed 2"},
    {"path length over the limit",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         // One over the limit of 4096. The first record is still parsed, hence "parsed 1".
         writer.entries[1].pathLength = 4097;
         bytes = writer.Build();
     },
     "Pack index truncated: expected 2 entries, parsed 1"},
    {"region past the end of file",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         writer.entries[0].storedSize = 1u << 30;
         bytes = writer.Build();
     },
     "data region exceeds file bounds"},
    {"region into the index",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         // One byte too many: 36 + 12 = 48, while the index starts at 47. The region still ends
         // inside the file, so the bounds check passes and the index check has to catch it.
         writer.entries[1].storedSize = writer.entries[1].data.size() + 1;
         bytes = writer.Build();
     },
     "data region overlaps index"},
    {"regions overlap",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         // Moves the second entry to bytes 28 to 38, inside the first entry's 26 to 35 but clear
         // of the index, so only the comparison between entries can find it.
         writer.entries[1].dataOffset = 28;
         bytes = writer.Build();
     },
     "Pack has overlapping data entries"},
    {"a path named twice",
     [](PackWriter& writer, std::vector<uint8_t>& bytes) {
         writer.entries[1].path = "first.txt";
         bytes = writer.Build();
     },
     "Pack index names 'first.txt' twice"},
};

TEST_F(AssetReaderTest, AFolderOrFifoAsThePackIsRefusedWithoutBlocking)
{
    std::filesystem::create_directories(folder / "folder.orvpak");
    std::vector<const char*> names = {"folder.orvpak"};
    // The FIFO is tried only where one could be made. Opening one for reading normally waits for a
    // writer, so a reader that opened it before checking the file type would hang here.
    if (Orvek::Testing::MakeFifo(folder / "pipe.orvpak")) {
        names.push_back("pipe.orvpak");
    }
    for (const char* name : names) {
        LogCapture log;
        EXPECT_FALSE(reader.Open((folder / name).string(), "key"));
        EXPECT_TRUE(log.Contains("(not a regular file)")) << name;
    }
}

// Adds the parameter to the fixture, so that each damage case runs as a separate test with its own
// folder and reader.
class CorruptPackTest : public AssetReaderTest, public ::testing::WithParamInterface<CorruptPackCase> {};

TEST_P(CorruptPackTest, IsRefusedWithItsOwnMessage)
{
    PackWriter writer("key");
    writer.Add("first.txt", "first file");
    writer.Add("second.txt", "second file");
    std::vector<uint8_t> bytes = writer.Build();
    // Runs after the build, so a case that edits bytes finds a whole pack, and one that rebuilds
    // simply overwrites it.
    GetParam().damage(writer, bytes);
    const std::string path = GetParam().absent ? (folder / "absent.orvpak").string() : WriteBytes(bytes);
    LogCapture log;
    EXPECT_FALSE(reader.Open(path, "key"));
    EXPECT_TRUE(log.Contains(GetParam().message)) << GetParam().name;
    EXPECT_TRUE(reader.ListFiles().empty());
}

// GoogleTest accepts only letters, digits and underscores in these names, so "bad magic" becomes
// "bad_magic". Names must also be unique, so two cases must not differ only in characters replaced
// here.
INSTANTIATE_TEST_SUITE_P(Damage, CorruptPackTest, ::testing::ValuesIn(kCorruptPacks), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
});

TEST_F(AssetReaderTest, IndexOverSixtyFourMebibytesIsRefusedBeforeItIsRead)
{
    PackWriter writer("key");
    // The writer has no entries, so the trailer alone makes the index 67108865 bytes, one more
    // than 64 MiB.
    writer.indexTrailer.assign(67108864 + 1, 0);
    LogCapture log;
    EXPECT_FALSE(reader.Open(Write(writer), "key"));
    EXPECT_TRUE(log.Contains("Pack index too large (67108865 bytes, max 67108864)"));
}

TEST_F(AssetReaderTest, EntryCrcMismatchIsReportedOnRead)
{
    PackWriter writer("key");
    writer.Add("good.txt", "good");
    writer.Add("bad.txt", "bad data");
    std::vector<uint8_t> bytes = writer.Build();
    // Skips the 26 bytes before the data and the 4 of "good", then hits the third byte of "bad
    // data". Under an XOR mask, a flipped stored bit flips the same bit of the restored byte.
    bytes[26 + 4 + 2] ^= 0x01; // inside "bad data"
    // Opening succeeds because an entry's CRC is checked when it is read, and the damage affects
    // that entry alone.
    ASSERT_TRUE(reader.Open(WriteBytes(bytes), "key"));
    LogCapture log;
    EXPECT_TRUE(reader.ReadFile("bad.txt").empty());
    EXPECT_TRUE(log.Contains("CRC mismatch for bad.txt (expected 0x"));
    EXPECT_EQ(AsText(reader.ReadFile("good.txt")), "good");
}

TEST_F(AssetReaderTest, ABufferKeptAcrossReadsHoldsExactlyEachEntryAndNothingAfterAFailure)
{
    // Sizes around the reader's blocks and the wide restoring steps; "bad.bin" is damaged in its second block.
    std::vector<uint8_t> big(700'001);
    std::vector<uint8_t> bad(600'000);
    uint32_t state = 12345;
    for (std::vector<uint8_t>* bytes : {&big, &bad}) {
        for (uint8_t& byte : *bytes) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24);
        }
    }
    PackWriter writer("key");
    writer.Add("big.bin", big);
    writer.Add("small.txt", "small");
    writer.Add("empty.txt", "");
    writer.Add("bad.bin", bad);
    std::vector<uint8_t> pack = writer.Build();
    // Skips the header, big.bin and the 5 bytes of "small"; empty.txt adds nothing. The flipped
    // bit is in byte 590,000 of bad.bin, so much of the entry has been restored before the damage
    // is reached.
    pack[26 + big.size() + 5 + 590'000] ^= 0x40;
    ASSERT_TRUE(reader.Open(WriteBytes(pack), "key"));

    std::vector<uint8_t> buffer(900'000, 0xAB); // larger than any entry, full of bytes that must not show
    // Reads each path twice, into the kept buffer and into a new vector. After a failure both must
    // be empty, so the comparison holds there too.
    const auto read = [&](const std::string& path) {
        const bool ok = reader.ReadFile(path, buffer);
        EXPECT_EQ(reader.ReadFile(path), buffer) << path << ": the kept buffer differs from a fresh read";
        return ok;
    };
    EXPECT_TRUE(read("big.bin"));
    EXPECT_EQ(buffer, big);
    EXPECT_TRUE(read("small.txt"));
    EXPECT_EQ(AsText(buffer), "small");
    EXPECT_TRUE(read("big.bin")); // grows again from a short buffer
    EXPECT_EQ(buffer, big);
    {
        LogCapture log;
        EXPECT_FALSE(read("bad.bin"));
        EXPECT_TRUE(buffer.empty());
        EXPECT_TRUE(log.Contains("CRC mismatch for bad.bin (expected 0x"));
    }
    EXPECT_TRUE(read("big.bin"));
    EXPECT_EQ(buffer, big);
    EXPECT_TRUE(read("empty.txt"));
    EXPECT_TRUE(buffer.empty());
    // Fills the buffer again, so that the failed lookup after it has something to clear.
    EXPECT_TRUE(read("small.txt"));
    EXPECT_FALSE(read("missing.txt"));
    EXPECT_TRUE(buffer.empty());
}

/// True when this process still holds the file open: as a descriptor of its own or in a kernel submission
/// ring's file table (listed by path in the ring's descriptor information).
bool HeldOpen(const std::filesystem::path& file)
{
    const std::filesystem::path target = std::filesystem::canonical(file);
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error code form does not throw when a descriptor has closed since it was listed; the
        // empty path it returns matches nothing.
        if (std::filesystem::read_symlink(link.path(), error) == target) {
            return true;
        }
        std::ifstream info("/proc/self/fdinfo/" + link.path().filename().string());
        const std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
        if (text.find(target.string()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(AssetReaderTest, NoHandleToThePackStaysOpenAfterAnyRead)
{
    std::vector<uint8_t> big(700'000, 0x5A); // more than one read block
    PackWriter writer("key");
    writer.Add("big.bin", big);
    writer.Add("small.txt", "small");
    writer.Add("bad.txt", "bad data");
    writer.Add("empty.txt", "");
    std::vector<uint8_t> pack = writer.Build();
    pack[26 + big.size() + 5 + 1] ^= 0x01; // inside "bad data"
    const std::string path = WriteBytes(pack);
    if (!std::filesystem::exists("/proc/self/fd")) {
        GTEST_SKIP() << "the open files are looked up in /proc, which Windows does not have";
    }
    ASSERT_TRUE(reader.Open(path, "key"));
    EXPECT_FALSE(HeldOpen(path));
    // Covers a one-block read, a read of several blocks, an empty entry, a CRC failure and an
    // unknown path, since each can leave the reader by a different way. The last small.txt shows
    // that reading still works after the failures.
    for (const char* entry : {"small.txt", "big.bin", "empty.txt", "bad.txt", "missing.txt", "small.txt"}) {
        const std::vector<uint8_t> bytes = reader.ReadFile(entry);
        EXPECT_EQ(!bytes.empty(), std::string(entry) == "small.txt" || std::string(entry) == "big.bin") << entry;
        EXPECT_FALSE(HeldOpen(path)) << "after reading " << entry;
    }
    EXPECT_EQ(AsText(reader.ReadFile("small.txt")), "small");
}

TEST_F(AssetReaderTest, ReadsOnSeveralThreadsAtOnceEachGetTheirEntry)
{
    // Entries of one read block and of several, read over and over by four threads into kept and fresh buffers.
    PackWriter writer("key");
    std::vector<std::vector<uint8_t>> contents;
    uint32_t state = 9;
    for (const std::size_t size : {1u, 300u, 4'000u, 90'000u, 530'000u, 1'100'000u}) {
        contents.emplace_back(size);
        for (uint8_t& byte : contents.back()) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24);
        }
        writer.Add("file" + std::to_string(contents.size() - 1) + ".bin", contents.back());
    }
    ASSERT_TRUE(reader.Open(Write(writer), "key"));
    // Mismatches are counted in the threads and checked once after the joins. The counter is
    // atomic because all four may raise it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. The rest is shared by reference and, apart from the atomic counter, only read or
        // used through the reader.
        threads.emplace_back([&, t] {
            std::vector<uint8_t> kept;
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < contents.size(); ++i) {
                    // Shifts the order by thread and round, so the threads tend to read different
                    // entries at the same time. Thread 2 in round 5 starts at (0 + 7) % 6 = entry
                    // 1.
                    const std::size_t which = (i + static_cast<std::size_t>(t + round)) % contents.size();
                    const std::string entry = "file" + std::to_string(which) + ".bin";
                    if (!reader.ReadFile(entry, kept) || kept != contents[which] ||
                        reader.ReadFile(entry) != contents[which]) {
                        ++wrong;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AssetReaderTest, CompressedEntryOpensButEveryReadFails)
{
    PackWriter writer("key");
    // A stored size of 3 with an original size of 10 is what marks the entry as compressed. Open
    // accepts it, and the refusal comes with the read.
    writer.Add("packed.bin", "xyz").originalSize = 10;
    ASSERT_TRUE(reader.Open(Write(writer), "key"));
    LogCapture log;
    EXPECT_TRUE(reader.ReadFile("packed.bin").empty());
    EXPECT_TRUE(log.Contains("Compressed data detected (compressed=3, original=10) but decompression not implemented"));
    EXPECT_TRUE(log.Contains("Decompression failed for packed.bin"));
}

TEST_F(AssetReaderTest, LookupsCompareBytesExactly)
{
    PackWriter writer("key");
    writer.Add("Scenes/Main.json", "{}");
    ASSERT_TRUE(reader.Open(Write(writer), "key"));
    LogCapture log;
    EXPECT_TRUE(reader.ReadFile("scenes/main.json").empty());
    EXPECT_TRUE(reader.ReadFile("Scenes\\Main.json").empty());
    EXPECT_TRUE(log.Contains("File not found in pack: scenes/main.json"));
    EXPECT_EQ(AsText(reader.ReadFile("Scenes/Main.json")), "{}");
}

TEST_F(AssetReaderTest, PathsThatClimbOrStartAtARootAreLeftOutButThePackOpens)
{
    PackWriter writer("key");
    // Two dots are refused wherever they stand, even in "a..b", which climbs nowhere. The seven
    // paths here give the seven log lines counted below; "." and the empty path are accepted.
    for (const char* bad : {"../a", "a/../b", "a..b", "..", "/etc/passwd", "\\windows\\x", "C:\\boot.ini"}) {
        writer.Add(bad, "x");
    }
    writer.Add(".", "dot");
    writer.Add("", "empty path");
    LogCapture log;
    ASSERT_TRUE(reader.Open(Write(writer), "key"));
    EXPECT_EQ(log.Count("Rejecting virtual path with traversal/absolute"), 7u);
    const std::vector<std::string> listed = reader.ListFiles();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), (std::set<std::string>{".", ""}));
    EXPECT_EQ(AsText(reader.ReadFile("")), "empty path");
}

TEST_F(AssetReaderTest, EmptyEntriesMayPointAnywhereAndTouchingRegionsAreFine)
{
    PackWriter writer("key");
    writer.Add("a.txt", "aaaa");
    writer.Add("b.txt", "bbbb"); // starts exactly where a.txt ends, ends exactly at the index
    PackWriterEntry& empty = writer.Add("empty.txt", "");
    // a.txt takes bytes 26 to 29 and b.txt 30 to 33. The reference from Add is used before
    // anything else is added to the writer.
    empty.dataOffset = 27; // inside a.txt: an empty region never overlaps
    ASSERT_TRUE(reader.Open(Write(writer), "key"));
    EXPECT_TRUE(reader.ReadFile("empty.txt").empty());
    EXPECT_EQ(AsText(reader.ReadFile("b.txt")), "bbbb");
}

TEST_F(AssetReaderTest, PackThatShrankAfterOpenIsCaughtOnRead)
{
    PackWriter writer("key");
    writer.Add("a.txt", std::string(100, 'a'));
    const std::string path = Write(writer);
    ASSERT_TRUE(reader.Open(path, "key"));
    // Cuts the file behind the open reader's back. The entry should end at 26 + 100 = 126, so the
    // read must compare it with the present size and not the one seen by Open.
    std::filesystem::resize_file(path, 50);
    LogCapture log;
    EXPECT_TRUE(reader.ReadFile("a.txt").empty());
    EXPECT_TRUE(log.Contains("Entry 'a.txt' data region [26 + 100] exceeds file size 50"));
}

TEST_F(AssetReaderTest, MissingPackFileCannotBeReopened)
{
    PackWriter writer("key");
    writer.Add("a.txt", "a");
    const std::string path = Write(writer);
    ASSERT_TRUE(reader.Open(path, "key"));
    // The index is already loaded, so the lookup succeeds and the failure comes from opening the
    // file again for the read.
    std::filesystem::remove(path);
    LogCapture log;
    EXPECT_TRUE(reader.ReadFile("a.txt").empty());
    EXPECT_TRUE(log.Contains("Cannot reopen pack file"));
}

} // namespace
