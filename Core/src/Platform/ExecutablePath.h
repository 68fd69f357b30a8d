#pragma once

#include <cstddef>
#include <string>

namespace Orvek {

/// Folder of the running executable, or empty when it cannot be found. A folder too deep for the system to name
/// is "." once it is the working directory.
std::string GetExecutableDirectory();

/// Makes the executable's folder the working directory, also one too deep for the system to name; leaves it
/// unchanged when the folder is unknown.
void SetWorkingDirectoryToExecutable();

/// Longest path the system's file calls take, in its own units (bytes of UTF-8 on Linux, UTF-16 units on
/// Windows); longer ones fail as too long.
std::size_t MaxOpenablePathLength();

/// Whether a UTF-8 path is longer than MaxOpenablePathLength(), in the system's units.
bool PathTooLongToOpen(const std::string& path);

/// Parent folder of a path: its last component and the separators before it removed, the root kept
/// ("/opt/game/player" -> "/opt/game", "/player" -> "/", "C:\\player.exe" -> "C:\\"); empty when the path has no
/// parent.
std::string ParentDirectoryOf(const std::string& path);

} // namespace Orvek
