/*
 * Converts names between UTF-8, UTF-16 and the system's path type. The two strict converters,
 * Utf8ToUtf16 and Utf16ToUtf8, do the decoding and clear their output on the first malformed unit.
 * The wide-string helpers wrap them and report failure only as an empty string. The path functions
 * use those helpers where paths are wide, and pass the bytes through unchecked elsewhere.
 */
#include "Platform/Utf8Path.h"

#include <cstdint>
#include <type_traits>

namespace Orvek::Platform {

namespace {

// The paths of this system are wchar_t strings (Windows), else bytes.
constexpr bool kWidePaths = std::is_same_v<std::filesystem::path::value_type, wchar_t>;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

} // namespace

// Each turn reads a lead byte, which gives the length and the first bits, then adds six bits per
// continuation byte. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& outUtf16)
{
    outUtf16.clear();
    // Enough for any input: sequences of one to three bytes give one unit, and four bytes give
    // two.
    outUtf16.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        uint32_t point = 0;
        uint32_t smallest = 0;
        if (lead < 0x80u) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0u) == 0xC0u) {
            length = 2;
            point = lead & 0x1Fu;
            // The least code point that needs this length; a lower result is an overlong form. C0
            // 80 decodes to 0 and is refused below.
            smallest = 0x80;
        } else if ((lead & 0xF0u) == 0xE0u) {
            length = 3;
            point = lead & 0x0Fu;
            smallest = 0x800;
        } else if ((lead & 0xF8u) == 0xF0u) {
            length = 4;
            point = lead & 0x07u;
            smallest = 0x10000;
        } else {
            outUtf16.clear();
            return false; // a continuation byte without its lead, or a byte UTF-8 never uses
        }
        // Checked before the continuation bytes are read, which could otherwise run past the end;
        // i is below the size, so the subtraction cannot wrap.
        if (utf8.size() - i < length) {
            outUtf16.clear();
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if (!IsContinuation(next)) {
                outUtf16.clear();
                return false;
            }
            point = (point << 6) | (next & 0x3Fu);
        }
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            outUtf16.clear();
            return false;
        }
        if (point >= 0x10000) {
            // Splits the 20 bits left into two surrogates: U+1F600 leaves 0xF600, giving D83D and
            // DE00.
            point -= 0x10000;
            outUtf16 += static_cast<char16_t>(0xD800 + (point >> 10));
            outUtf16 += static_cast<char16_t>(0xDC00 + (point & 0x3FFu));
        } else {
            outUtf16 += static_cast<char16_t>(point);
        }
        i += length;
    }
    return true;
}

bool Utf16ToUtf8(std::u16string_view utf16, std::string& outUtf8)
{
    outUtf8.clear();
    // Only a starting size, as one unit can become three bytes.
    outUtf8.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        uint32_t point = utf16[i];
        // A low surrogate is valid only after a high one, and the pair branch below steps over
        // those, so one met here is unpaired.
        if (point >= 0xDC00 && point <= 0xDFFF) {
            outUtf8.clear();
            return false;
        }
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) {
                outUtf8.clear();
                return false;
            }
            // Rebuilds the code point from the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
            ++i;
        }
        if (point < 0x80) {
            outUtf8 += static_cast<char>(point);
        } else if (point < 0x800) {
            // U+00E9, for example, becomes C3 A9.
            outUtf8 += static_cast<char>(0xC0 | (point >> 6));
            outUtf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            outUtf8 += static_cast<char>(0xE0 | (point >> 12));
            outUtf8 += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            outUtf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            outUtf8 += static_cast<char>(0xF0 | (point >> 18));
            outUtf8 += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            outUtf8 += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            outUtf8 += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return true;
}

std::wstring WideFromUtf8(std::string_view utf8)
{
    std::u16string utf16;
    if (!Utf8ToUtf16(utf8, utf16)) {
        return {};
    }
    // Copies unit by unit, so a surrogate pair stays two wchar_t even where wchar_t is larger than
    // 16 bits.
    return std::wstring(utf16.begin(), utf16.end());
}

std::string Utf8FromWide(std::wstring_view wide)
{
    const std::u16string utf16(wide.begin(), wide.end());
    std::string utf8;
    // The result can be ignored because a failure leaves utf8 empty.
    Utf16ToUtf8(utf16, utf8);
    return utf8;
}

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    if constexpr (kWidePaths) {
        const std::wstring wide = WideFromUtf8(utf8);
        // Covers an empty name as well as one that is not UTF-8; both give an empty path.
        if (wide.empty()) {
            return {};
        }
        return std::filesystem::path(wide);
    } else {
        return std::filesystem::path(std::string(utf8));
    }
}

std::string PathToUtf8(const std::filesystem::path& path, bool generic)
{
    if constexpr (kWidePaths) {
        return Utf8FromWide(generic ? path.generic_wstring() : path.wstring());
    } else {
        return generic ? path.generic_string() : path.string();
    }
}

} // namespace Orvek::Platform
