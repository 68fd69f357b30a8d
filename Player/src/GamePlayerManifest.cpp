#include "Assets/DataAsset.h"
#include "Build/ContentSource.h"
#include "Build/SchemaFiles.h"
#include "GamePlayer.h"
#include "Logging/Logger.h"

void GamePlayer::ParseManifestJson(const nlohmann::json& document)
{
    Orvek::Build::ParseManifestJson(document, manifest);
}

void GamePlayer::ReadProjectAndSchemas()
{
    const Orvek::Build::ContentSource content = usingLooseFiles
                                                    ? Orvek::Build::ContentSource::FromFolder(looseFilesDirectory)
                                                    : Orvek::Build::ContentSource::FromPack(assetReader);
    // Both passes log their own failures and never stop start-up. The scene list and collision-group names
    // go to the scene manager once it is part of the player.
    Orvek::Build::ReadProjectFile(content, project);
    Orvek::Build::RegisterSchemaFiles(content, Orvek::Assets::DataAssetRegistry::Instance());
}
