/*
 * Fills the project record this service owns and registers the data-asset schemas, both read from
 * the content source that ContentService provides.
 */
#include "ProjectService.h"

#include "Assets/DataAsset.h"
#include "Build/ContentSource.h"
#include "Build/ProjectFile.h"
#include "Build/SchemaFiles.h"
#include "ContentService.h"
#include "SceneService.h"

ProjectService::ProjectService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_SceneService(services.Get<SceneService>()),
      m_Project(std::make_unique<Orvek::Build::ProjectFile>())
{
}

ProjectService::~ProjectService() = default;

// The scene list and collision-group names go to the scene manager.
void ProjectService::ReadProjectFile()
{
    Orvek::Build::ReadProjectFile(m_ContentService.Source(), *m_Project);
    // Has to follow the read, which fills the record passed on here; before it, the record holds
    // only its defaults.
    m_SceneService.AddProjectScenes(*m_Project);
}

void ProjectService::RegisterSchemas()
{
    Orvek::Build::RegisterSchemaFiles(m_ContentService.Source(), Orvek::Assets::DataAssetRegistry::Instance());
}
