#pragma once

#include <filesystem>
#include <string>

namespace Orvek::Assets {

/// The file-system path of a content path as stored in game data (UTF-8, authored on Windows): backslashes
/// become forward slashes. The stored string itself is never changed; convert only when opening a file.
std::filesystem::path ContentPathToFsPath(const std::string& storedPath);

/// True when a content path, taken relative to a content root, stays inside that root: not absolute, no
/// drive or root name, and no ".." element that climbs above the root after lexical normalisation.
bool IsInsideContentRoot(const std::string& storedPath);

/// root joined with a stored relative path, or an empty path when the stored path would leave the root.
std::filesystem::path ResolveContentPath(const std::filesystem::path& root, const std::string& storedPath);

/// A stored relative path in its one spelling: forward slashes, "." and "x/.." elements dropped ("a\\.\\b.png"
/// and "a/c/../b.png" both give "a/b.png"; the root itself gives "."). Empty when the path would leave the root.
std::string NormalizeContentPath(const std::string& storedPath);

} // namespace Orvek::Assets
