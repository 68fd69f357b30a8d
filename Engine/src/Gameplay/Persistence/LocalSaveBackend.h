#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Gameplay/Persistence/ISaveBackend.h"
#include "Platform/FileReplace.h"

namespace Orvek::Gameplay {

/// One file per key in a save folder. Writes replace a file whole or not at all (a crash mid-save leaves the
/// previous document). A key is a plain file name: an empty one, or one holding "/", a backslash or "..", is
/// refused by every operation (false, one WARN, nothing touched on disk).
class LocalSaveBackend final : public ISaveBackend {
public:
    /// folder empty: GetSaveFolder(); otherwise used as given, with "/" appended unless it ends in a separator.
    /// calls replace the system calls of a write (tests inject failures); null for the real ones.
    explicit LocalSaveBackend(const std::string& folder, const FileReplaceCalls* calls = nullptr);

    /// APPDATA + "/orvek/saves/" when APPDATA is set, else $XDG_DATA_HOME/orvek/saves/, else
    /// ~/.local/share/orvek/saves/ (HOME unset: a "saves/" folder in the working directory).
    static std::string GetSaveFolder();
    /// The game's own folder below GetSaveFolder(), named from its title (GameFolderName), ending in "/": games
    /// never read or overwrite each other's slots and meta values.
    static std::string GetGameSaveFolder(std::string_view title);

    /// The key's file, or none for a refused key.
    std::optional<std::string> GetFilePath(const std::string& key) const;

    bool Write(const std::string& key, const std::string& data) override;
    bool Read(const std::string& key, std::string& outData) override;
    bool Delete(const std::string& key) override;
    bool Exists(const std::string& key) override;
    std::string GetName() const override { return "Local"; }

    const std::string& GetFolder() const { return m_SaveFolder; }

private:
    std::string m_SaveFolder; ///< always ends in a separator
    FileReplaceCalls m_Calls;
};

} // namespace Orvek::Gameplay
