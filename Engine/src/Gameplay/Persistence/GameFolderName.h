#pragma once

#include <string>
#include <string_view>

namespace Orvek::Gameplay {

/// The name of a game's own folder below the user's save folder, made from the game's title: the same title gives
/// the same folder on Windows and Linux. Characters that a Windows name cannot hold (control characters and
/// <>:"/\|?*) become '_'; the name is cut to 64 bytes at a character's start, without leading blanks or trailing
/// blanks and dots (Windows drops those, so "A." and "A" would meet); a Windows device name ("CON", "nul.txt",
/// "COM1") gets a leading '_'. A title with nothing left ("", "..") gives "Orvek Game", the title a manifest
/// without one has.
std::string GameFolderName(std::string_view title);

} // namespace Orvek::Gameplay
