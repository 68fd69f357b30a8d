#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Orvek::Platform {

/// UTF-8 to UTF-16; false (outUtf16 empty) for bytes that are not UTF-8: a stray or missing continuation byte,
/// an overlong form, an encoded surrogate or a code point above U+10FFFF.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& outUtf16);

/// UTF-16 to UTF-8; false (outUtf8 empty) for a surrogate without its other half.
bool Utf16ToUtf8(std::u16string_view utf16, std::string& outUtf8);

/// The wide form of a UTF-8 name for the Windows calls (wchar_t is UTF-16 there); empty when the name is not UTF-8.
std::wstring WideFromUtf8(std::string_view utf8);

/// A name from a Windows call in UTF-8; empty when it holds an unpaired surrogate.
std::string Utf8FromWide(std::wstring_view wide);

/// The path of a UTF-8 name. Windows keeps paths in UTF-16, and a path made from a narrow string there reads it in
/// the ANSI code page: this one converts, and is empty when the name is not UTF-8. POSIX names are bytes.
std::filesystem::path PathFromUtf8(std::string_view utf8);

/// A path's name in UTF-8 (log lines, the strings the player passes around), with forward slashes when generic.
std::string PathToUtf8(const std::filesystem::path& path, bool generic = false);

} // namespace Orvek::Platform
