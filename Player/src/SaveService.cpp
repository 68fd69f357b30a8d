#include "SaveService.h"

#include <chrono>

#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Logging/Logger.h"
#include "Platform/FileReplace.h"
#include "Platform/Utf8Path.h"
#include "PlayerFoldersService.h"
#include "Scene/SceneSerializer.h"
#include "SceneLoading.h"
#include "Scripting/FlashAPIShim.h"
#include "Scripting/ScriptBindingsSave.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

SaveService::SaveService(PlayerServices& services)
    : m_Player(services), m_WorldService(services.Get<WorldService>()), m_Folders(services.Get<PlayerFoldersService>()),
      // No store until the game is known: every game keeps its saves in a folder of its own.
      m_Saves(std::make_unique<Orvek::Gameplay::TieredSaveSystem>(nullptr))
{
    m_Saves->SetSlotLoadedCallback([this] { OnSlotLoaded(); });
}

SaveService::~SaveService() = default;

void SaveService::LoadMeta()
{
    using Orvek::Gameplay::LocalSaveBackend;
    const std::string& folder = m_Folders.UserFolder();
    ORVEK_LOG_INFO(PLAYER, "Saves are kept in %s", folder.c_str());
    LocalSaveBackend shared(LocalSaveBackend::GetSaveFolder());
    // A save a kill cut short leaves its temporary for good; a minute later it belongs to no write still under way.
    for (const std::string& saves : {folder, shared.GetFolder()}) {
        if (const std::size_t removed =
                Orvek::RemoveStaleReplacementTemporaries(Orvek::Platform::PathFromUtf8(saves), std::chrono::minutes(1));
            removed > 0) {
            ORVEK_LOG_INFO(PLAYER, "Removed %zu temporary files of interrupted saves from %s", removed, saves.c_str());
        }
    }
    m_Saves->SetBackend(std::make_shared<LocalSaveBackend>(folder));
    // Until each game had a folder of its own, every game saved in the shared one: a game without saves of its own
    // yet starts from a copy of those, which stay where they are.
    if (const std::size_t copied = m_Saves->CopyEarlierSaves(shared); copied > 0) {
        ORVEK_LOG_INFO(PLAYER, "Copied %zu saves of the shared folder %s (left there as they were)", copied,
                       shared.GetFolder().c_str());
    }
    m_Saves->LoadMeta();
    m_MetaLoaded = true;
}

void SaveService::SaveMeta()
{
    // A player that stopped before its start-up read the meta values holds none: writing would empty the file.
    if (m_MetaLoaded) {
        m_Saves->SaveMeta();
    }
}

void SaveService::Update(float dt) { m_Saves->Update(dt, m_WorldService.World(), m_SceneName); }

void SaveService::RememberScene(const std::string& scenePath, const Orvek::Scene::SceneSerializer& scene)
{
    m_SceneName = scenePath;
    m_Saves->SetSceneBlocks(scene);
}

void SaveService::OnSlotLoaded()
{
    m_SceneName = m_Saves->GetCurrentSceneName();
    OnWorldReplaced(m_Player);
}

void SaveService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.saves = m_Saves.get();
    services.flashSaves = m_Saves.get();
}
