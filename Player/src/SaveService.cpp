#include "SaveService.h"

#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Scene/SceneSerializer.h"
#include "SceneLoading.h"
#include "Scripting/ScriptBindingsSave.h"
#include "WorldService.h"

SaveService::SaveService(PlayerServices& services)
    : m_Services(services), m_Saves(std::make_unique<Orvek::Gameplay::TieredSaveSystem>())
{
    m_Saves->SetSlotLoadedCallback([this] { OnSlotLoaded(); });
}

SaveService::~SaveService() = default;

void SaveService::LoadMeta() { m_Saves->LoadMeta(); }

void SaveService::SaveMeta() { m_Saves->SaveMeta(); }

void SaveService::BindSaveContext() { Orvek::Scripting::SetSaveContext(m_Saves.get()); }

void SaveService::ClearSaveContext() { Orvek::Scripting::SetSaveContext(nullptr); }

void SaveService::Update(float dt) { m_Saves->Update(dt, m_Services.Get<WorldService>().World(), m_SceneName); }

void SaveService::RememberScene(const std::string& scenePath, const Orvek::Scene::SceneSerializer& scene)
{
    m_SceneName = scenePath;
    m_Saves->SetSceneBlocks(scene);
}

void SaveService::OnSlotLoaded()
{
    m_SceneName = m_Saves->GetCurrentSceneName();
    OnWorldReplaced(m_Services);
    ApplySceneBlocks(m_Services, m_Saves->GetSceneBlocks(), m_Saves->GetSceneBlocks().GetContentWarnings());
}
