#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "PlayerServices.h"

namespace Orvek::Build {
class AssetReader;
class ContentSource;
struct BuildManifest;
} // namespace Orvek::Build

/// The game's one content source: "game.orvpak" beside the executable, else the loose files that
/// "game.manifest" names, and the build manifest read from it. The source lives from the choice of the content
/// until the pack closes; every service hands it (as the one reader of game files) to what loads them.
class ContentService final : public PlayerService {
public:
    explicit ContentService(PlayerServices& services);
    ~ContentService() override;

    /// Chooses the pack or the loose files and reads the manifest; false (logged) leaves the player unstarted.
    bool Open();
    /// The game's title ("windowTitle") as Open would read it, for what must be decided before the log is open
    /// (nothing is logged then); the manifest's default title when there is no readable manifest.
    static std::string ReadGameTitle();
    /// Fills the manifest from a parsed manifest; raises the JSON library's type error.
    void ParseManifestJson(const nlohmann::json& document);
    void Close();

    /// Every file the game reads comes through here. The object stays the same for the service's life (so
    /// loaders may keep a pointer); it reads nothing before Open chose the content and after Close.
    const Orvek::Build::ContentSource& Source() const { return *m_Source; }
    const Orvek::Build::BuildManifest& Manifest() const { return *m_Manifest; }
    bool UsingLooseFiles() const { return m_UsingLooseFiles; }
    /// The opened pack; only meaningful while a packed game runs.
    const Orvek::Build::AssetReader* Reader() const { return m_Reader.get(); }
    const std::string& LooseFilesDirectory() const { return m_LooseFilesDirectory; }

private:
    /// Open's choice of the content and its reading of the manifest, into the objects given.
    static bool OpenContent(Orvek::Build::AssetReader& reader, Orvek::Build::ContentSource& source,
                            Orvek::Build::BuildManifest& manifest, bool& outLoose);

    std::unique_ptr<Orvek::Build::AssetReader> m_Reader;
    std::unique_ptr<Orvek::Build::ContentSource> m_Source;
    std::unique_ptr<Orvek::Build::BuildManifest> m_Manifest;
    bool m_UsingLooseFiles = false;
    std::string m_LooseFilesDirectory; ///< the executable's folder when m_UsingLooseFiles
};
