#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "PlayerServices.h"

class ContentService;

/// Where the player keeps what it writes. The saves go to the user's folder of this game, named from the title its
/// manifest gives. The player's own files ("orvek.log", the crash reports, "accessibility.json") lie beside the
/// executable, unless nothing can be written there (an install under Program Files, a read-only mount): then they
/// go to that same user's folder of the game.
class PlayerFoldersService final : public PlayerService {
public:
    explicit PlayerFoldersService(PlayerServices& services);

    /// Decides, once and before the log is open, where the own files go: empty for beside the executable, else the
    /// user's folder of this game (made when missing). Empty too when that folder cannot be written either: the log
    /// then goes to the console only.
    std::string ChooseOwnFilesFolder();
    /// Whether the own files are kept in the user's folder of the game instead of beside the executable.
    bool OwnFilesMoved() const { return !m_OwnFilesFolder.empty(); }
    /// The path of one of the player's own files (name: "accessibility.json").
    std::filesystem::path OwnFile(std::string_view name) const;
    /// The user's folder of this game (UTF-8, ending in "/"), where its saves are kept. Known once the content is
    /// open (or when ChooseOwnFilesFolder read the title early).
    const std::string& UserFolder();

private:
    ContentService& m_ContentService;
    std::string m_OwnFilesFolder; ///< empty: beside the executable
    std::string m_UserFolder;     ///< empty until first needed
};
