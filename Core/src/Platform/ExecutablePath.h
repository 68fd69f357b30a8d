#pragma once

#include <string>

namespace Orvek {

/// Folder of the running executable, or empty when it cannot be found.
std::string GetExecutableDirectory();

/// Makes the executable's folder the working directory; leaves it unchanged when the folder is unknown.
void SetWorkingDirectoryToExecutable();

/// Parent folder of a path: its last component and the separators before it removed, the root kept
/// ("/opt/game/player" -> "/opt/game", "/player" -> "/", "C:\\player.exe" -> "C:\\"); empty when the path has no
/// parent.
std::string ParentDirectoryOf(const std::string& path);

} // namespace Orvek
