/*
 * Turns a title into one folder name in fixed steps: replace unfit bytes, cut, trim, fall back to
 * a default, guard device names. The trim has to follow the cut, because a cut can leave a blank
 * or dot at the end.
 */
#include "Gameplay/Persistence/GameFolderName.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Orvek::Gameplay {

namespace {

constexpr std::size_t kMaxFolderNameBytes = 64;
constexpr std::string_view kUnnamedGame = "Orvek Game";

bool UnfitForWindowsName(unsigned char c)
{
    return c < 0x20 || c == 0x7F ||
           std::string_view(R"(<>:"/\|?*)").find(static_cast<char>(c)) != std::string_view::npos;
}

/// Whether the part before the first dot names a Windows device, whatever its case.
bool IsWindowsDeviceName(std::string_view name)
{
    static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    std::string stem(name.substr(0, name.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
        return true;
    }
    // COM1 to COM9 and LPT1 to LPT9 match; "COM0" and "COM10" pass as ordinary names.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

std::string GameFolderName(std::string_view title)
{
    std::string name;
    for (const char c : title) {
        name += UnfitForWindowsName(static_cast<unsigned char>(c)) ? '_' : c;
    }
    if (name.size() > kMaxFolderNameBytes) {
        std::size_t cut = kMaxFolderNameBytes;
        // name[cut] is the first byte to go. A three-byte character in bytes 62 to 64 moves cut
        // from 64 back to 62, so it is dropped whole.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut; // a continuation byte: the character starts before it
        }
        name.resize(cut);
    }
    const std::size_t first = name.find_first_not_of(' ');
    // Leading dots stay: " .demo. " becomes ".demo".
    const std::size_t last = name.find_last_not_of(". ");
    name = first == std::string::npos || last == std::string::npos || last < first
               ? std::string()
               : name.substr(first, last - first + 1);
    if (name.empty()) {
        return std::string(kUnnamedGame);
    }
    return IsWindowsDeviceName(name) ? "_" + name : name;
}

} // namespace Orvek::Gameplay
