// UTF-8 names to UTF-16 and back, as the Windows calls take them: valid names intact, bytes that are not UTF-8
// refused rather than turned into another name.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Utf8Path.h"

namespace {

using Orvek::Platform::PathFromUtf8;
using Orvek::Platform::PathToUtf8;
using Orvek::Platform::Utf16ToUtf8;
using Orvek::Platform::Utf8ToUtf16;

// One name in both encodings, with a label that is printed when its case fails.
struct NameCase {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// Both directions are compared with a written-out result, so two errors that cancel each other in
// a round trip still show.
TEST(Utf8PathTest, ValidNamesConvertBothWaysUnchanged)
{
    // Several cases sit at the edges of the encoding: U+0080 is the first code point that needs
    // two bytes, U+D7FF and U+E000 frame the surrogate range and U+10FFFF is the highest. U+1F3AE
    // lies above U+FFFF, so its four bytes become the pair D83C DFAE in UTF-16.
    const NameCase cases[] = {
        {"empty", "", u""},
        {"ASCII", "scenes/main.json", u"scenes/main.json"},
        {"two bytes", "caf\xC3\xA9.png", u"caf\u00E9.png"},
        {"three bytes",
         "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8"
         "1.json",
         u"\u30B9\u30C6\u30FC\u30B81.json"},
        {"four bytes (a surrogate pair)", "\xF0\x9F\x8E\xAE.as", u"\U0001F3AE.as"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"last before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"first after the surrogates", "\xEE\x80\x80", u"\uE000"},
        {"smallest two-byte", "\xC2\x80", u"\u0080"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string utf16;
        EXPECT_TRUE(Utf8ToUtf16(c.utf8, utf16));
        EXPECT_EQ(utf16, c.utf16);
        std::string utf8;
        EXPECT_TRUE(Utf16ToUtf8(c.utf16, utf8));
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_EQ(PathFromUtf8(c.utf8).u16string(), c.utf16);
        EXPECT_EQ(PathToUtf8(PathFromUtf8(c.utf8)), c.utf8);
    }
}

TEST(Utf8PathTest, BytesThatAreNotUtf8AreRefused)
{
    // An overlong form spends more bytes than its character needs: C0 AF carries the bits of 0x2F,
    // so accepting it would turn that name into "../etc". ED A0 80 carries D800, the first
    // surrogate, and F4 90 80 80 carries 0x110000, one past the last code point.
    const std::pair<const char*, std::string> cases[] = {
        {"a lone continuation byte", "a\x80.png"},
        {"a lead byte at the end", "caf\xC3"},
        {"a lead byte before ASCII", "caf\xC3"
                                     "e.png"},
        {"a three-byte form cut short", "\xE3\x82"},
        {"an overlong slash", "..\xC0\xAF"
                              "etc"},
        {"an overlong three-byte NUL", "\xE0\x80\x80"},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF"},
        {"an encoded high surrogate", "\xED\xA0\x80"},
        {"an encoded low surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"a byte UTF-8 never uses", "\xFF"},
        {"Latin-1 text", "caf\xE9.png"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // Starting with text in the output shows that a refusal clears it.
        std::u16string utf16 = u"left over";
        EXPECT_FALSE(Utf8ToUtf16(bytes, utf16));
        EXPECT_TRUE(utf16.empty());
        EXPECT_TRUE(Orvek::Platform::WideFromUtf8(bytes).empty());
    }
}

TEST(Utf8PathTest, UnpairedSurrogatesAreRefused)
{
    // The second literal is split because a hex escape swallows each hex digit that follows: an
    // "a" right after D83C would become part of the number.
    const std::pair<const char*, std::u16string> cases[] = {
        {"a high surrogate at the end", u"a\xD83C"},
        {"a high surrogate before a letter", std::u16string(u"\xD83C") + u"a"},
        {"a low surrogate alone", u"\xDF2E.as"},
        {"two high surrogates", std::u16string(u"\xD83C\xD83C")},
    };
    for (const auto& [what, units] : cases) {
        SCOPED_TRACE(what);
        std::string utf8 = "left over";
        EXPECT_FALSE(Utf16ToUtf8(units, utf8));
        EXPECT_TRUE(utf8.empty());
    }
}

TEST(Utf8PathTest, GenericNamesUseForwardSlashes)
{
    // The joined path may hold the platform's own separator; passing true below asks for '/' on
    // each system.
    const std::filesystem::path path = PathFromUtf8("caf\xC3\xA9") / PathFromUtf8("\xE3\x82\xB9.json");
    EXPECT_EQ(PathToUtf8(path, true), "caf\xC3\xA9/\xE3\x82\xB9.json");
}

} // namespace
