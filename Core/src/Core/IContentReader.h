#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvek {

/// Reads the game's files by content path: the relative path a scene, script or setting stores ('/' or '\'
/// separators, no root, no drive, never above the game's folder). A loader of game files (textures, fonts,
/// scripts, and sounds, prefabs, streaming chunks, dialogue and data assets as they arrive) takes one of these
/// instead of opening paths itself, so the same loader serves loose files and a packed game. The player's one
/// reader is Build::ContentSource, owned by its content service from the moment the content is chosen until
/// the pack closes; the engine's lower layers reach it through this interface only.
class IContentReader {
public:
    virtual ~IContentReader() = default;

    /// The whole file: the loose file below the game's folder when there is one, else the pack's entry of the
    /// same path. False for a refused path (one WARN naming it), a missing file (the pack says so in packed
    /// games, loose misses are silent) or one that cannot be read (logged); true with no bytes for an empty one.
    virtual bool Read(const std::string& contentPath, std::vector<uint8_t>& outBytes) const = 0;

    /// True when Read would find something at the path: anything on disk below the game's folder, or a pack
    /// entry. Refused paths are not there; nothing is logged.
    virtual bool Exists(const std::string& contentPath) const = 0;

    /// The loose file Read takes for the path, for watching it and checking where its links lead; empty when
    /// the pack holds it, it is missing, or the path is refused. Pack entries never change while a game runs.
    virtual std::filesystem::path FindLooseFile(const std::string& contentPath) const = 0;
};

} // namespace Orvek
