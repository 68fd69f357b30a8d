#pragma once

#include <memory>

#include "PlayerServices.h"

class ContentService;
class SceneService;

namespace Orvek::Build {
struct ProjectFile;
}

/// The project file (scene list, collision groups) and the data-asset schemas, read once at start-up.
class ProjectService final : public PlayerService {
public:
    explicit ProjectService(PlayerServices& services);
    ~ProjectService() override;

    /// Both passes log their own failures and never stop the start.
    void ReadProjectFile();
    void RegisterSchemas();

    const Orvek::Build::ProjectFile& Project() const { return *m_Project; }

private:
    ContentService& m_ContentService;
    SceneService& m_SceneService;
    std::unique_ptr<Orvek::Build::ProjectFile> m_Project;
};
