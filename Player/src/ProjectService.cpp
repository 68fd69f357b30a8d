#include "ProjectService.h"

#include "Assets/DataAsset.h"
#include "Build/ContentSource.h"
#include "Build/ProjectFile.h"
#include "Build/SchemaFiles.h"
#include "ContentService.h"
#include "SceneService.h"

ProjectService::ProjectService(PlayerServices& services)
    : m_Services(services), m_Project(std::make_unique<Orvek::Build::ProjectFile>())
{
}

ProjectService::~ProjectService() = default;

// The scene list and collision-group names go to the scene manager.
void ProjectService::ReadProjectFile()
{
    Orvek::Build::ReadProjectFile(m_Services.Get<ContentService>().Source(), *m_Project);
    m_Services.Get<SceneService>().AddProjectScenes(*m_Project);
}

void ProjectService::RegisterSchemas()
{
    Orvek::Build::RegisterSchemaFiles(m_Services.Get<ContentService>().Source(),
                                      Orvek::Assets::DataAssetRegistry::Instance());
}
