/*
 * Chooses between a pack and loose files beside the executable, and reads the build manifest from
 * whichever it finds. Open and ReadGameTitle share OpenContent, which fills the objects it is
 * given, so the title can be read early without touching the service's own state. Inside it the
 * order is fixed: path checks, then a source over the pack reader or the folder, then the manifest
 * bytes through that source, then the JSON parse. Close undoes the choice by emptying the source
 * and closing the reader.
 */
#include "ContentService.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "Build/AssetReader.h"
#include "Build/BuildManifest.h"
#include "Build/ContentSource.h"
#include "Build/PackKey.h"
#include "Logging/Logger.h"
#include "Platform/ExecutablePath.h"
#include "Platform/Utf8Path.h"

namespace {

// A failed query is logged and counts as absent, so OpenContent moves on to its next candidate;
// the error_code overload keeps the file system from throwing here.
bool PathExists(const std::filesystem::path& path)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        ORVEK_LOG_WARN(PLAYER, "GamePlayer: cannot query %s: %s", Orvek::Platform::PathToUtf8(path).c_str(),
                       error.message().c_str());
        return false;
    }
    return exists;
}

} // namespace

ContentService::ContentService(PlayerServices&)
    : m_Reader(std::make_unique<Orvek::Build::AssetReader>()),
      m_Source(std::make_unique<Orvek::Build::ContentSource>()),
      m_Manifest(std::make_unique<Orvek::Build::BuildManifest>())
{
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// forward-declares them.
ContentService::~ContentService() = default;

bool ContentService::Open()
{
    const bool opened = OpenContent(*m_Reader, *m_Source, *m_Manifest, m_UsingLooseFiles);
    // The flag is set before the loose manifest is read, so the folder is recorded even when
    // opened is false.
    if (m_UsingLooseFiles) {
        m_LooseFilesDirectory = Orvek::GetExecutableDirectory();
    }
    return opened;
}

std::string ContentService::ReadGameTitle()
{
    // The same choice and reading as Open, into objects of its own; it runs before the log is open, so its lines go
    // nowhere, and Open says them again.
    Orvek::Build::AssetReader reader;
    Orvek::Build::ContentSource source;
    Orvek::Build::BuildManifest manifest;
    bool loose = false;
    // After a failure the title comes from a fresh BuildManifest, because a parse that threw could
    // already have changed the local one.
    return OpenContent(reader, source, manifest, loose) ? manifest.windowTitle
                                                        : Orvek::Build::BuildManifest().windowTitle;
}

bool ContentService::OpenContent(Orvek::Build::AssetReader& reader, Orvek::Build::ContentSource& source,
                                 Orvek::Build::BuildManifest& manifest, bool& outLoose)
{
    const std::string folder = Orvek::GetExecutableDirectory();
    const std::filesystem::path root = Orvek::Platform::PathFromUtf8(folder);
    const std::filesystem::path packPath = root / "game.orvpak";
    // Its name is longer than that of the pack, so one length check on this path covers both. The
    // message subtracts the 14 characters of "/game.manifest": a limit of 259 is reported as 245
    // for the folder.
    const std::filesystem::path manifestPath = root / "game.manifest";
    // The system would refuse every file of the game with a bare "not found" or "too long" one by one.
    if (Orvek::PathTooLongToOpen(Orvek::Platform::PathToUtf8(manifestPath))) {
        ORVEK_LOG_FATAL(PLAYER,
                        "Game folder path is too long to open its files (%zu characters, at most %zu here): move the "
                        "game to a folder with a shorter path: %.120s...",
                        folder.size(), Orvek::MaxOpenablePathLength() - std::string_view("/game.manifest").size(),
                        folder.c_str());
        return false;
    }

    // A pack that exists settles the choice: each failure in this branch returns false without
    // trying the loose files.
    if (PathExists(packPath)) {
        const std::string pack = Orvek::Platform::PathToUtf8(packPath);
        // The second Open runs only when the one with the default key fails, so the fatal line
        // means that both attempts failed.
        if (!reader.Open(pack, Orvek::Build::DefaultPackKey()) && !reader.Open(pack, "")) {
            ORVEK_LOG_FATAL(PLAYER, "Failed to open game.orvpak from: %s", pack.c_str());
            return false;
        }
        // Assigned into the caller's object instead of replacing it, so pointers to the service's
        // source stay valid. The reader must already be open, as the next read goes through it.
        source = Orvek::Build::ContentSource::FromPack(reader, root);
        std::vector<uint8_t> bytes;
        if (!source.ReadPacked("_build/manifest.json", bytes) || bytes.empty()) {
            ORVEK_LOG_FATAL(PLAYER, "Build manifest missing from pack");
            return false;
        }
        try {
            Orvek::Build::ParseManifestJson(nlohmann::json::parse(bytes.begin(), bytes.end()), manifest);
        } catch (const std::exception& error) {
            ORVEK_LOG_ERROR(PLAYER, "Error parsing build manifest: %s", error.what());
            return false;
        }
        return true;
    }

    if (PathExists(manifestPath)) {
        outLoose = true;
        ORVEK_LOG_INFO(PLAYER, "No .orvpak found, using loose files from: %s", folder.c_str());
        source = Orvek::Build::ContentSource::FromFolder(root);
        std::vector<uint8_t> bytes;
        // Unlike in the pack branch, an empty file is not caught here: the JSON parser throws on
        // it and it is reported as a parsing error.
        if (!source.ReadPacked("game.manifest", bytes)) {
            ORVEK_LOG_FATAL(PLAYER, "Failed to open game.manifest from: %s",
                            Orvek::Platform::PathToUtf8(manifestPath).c_str());
            return false;
        }
        try {
            Orvek::Build::ParseManifestJson(nlohmann::json::parse(bytes.begin(), bytes.end()), manifest);
        } catch (const std::exception& error) {
            ORVEK_LOG_ERROR(PLAYER, "Error parsing game.manifest: %s", error.what());
            return false;
        }
        return true;
    }

    ORVEK_LOG_FATAL(PLAYER, "No game.orvpak or game.manifest found in: %s", folder.c_str());
    return false;
}

void ContentService::ParseManifestJson(const nlohmann::json& document)
{
    Orvek::Build::ParseManifestJson(document, *m_Manifest);
}

void ContentService::Close()
{
    // Loaders still holding the source from here on read nothing, neither from the pack nor beside it.
    *m_Source = Orvek::Build::ContentSource();
    // Closed only after the source has been emptied, so the service's source never refers to a
    // closed pack.
    m_Reader->Close();
}
