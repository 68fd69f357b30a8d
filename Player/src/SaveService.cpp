#include "SaveService.h"

#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Scene/SceneSerializer.h"
#include "SceneLoading.h"
#include "Scripting/FlashAPIShim.h"
#include "Scripting/ScriptBindingsSave.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

SaveService::SaveService(PlayerServices& services)
    : m_Player(services), m_WorldService(services.Get<WorldService>()),
      m_Saves(std::make_unique<Orvek::Gameplay::TieredSaveSystem>())
{
    m_Saves->SetSlotLoadedCallback([this] { OnSlotLoaded(); });
}

SaveService::~SaveService() = default;

void SaveService::LoadMeta()
{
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
