/*
 * Owns a scene manager and a streaming manager that work on the same World and game content, and
 * keeps their chunks in step with that World. The constructor leaves streaming off and hooks both
 * sides of a World replacement. The Bind methods then hand over the World and the content source,
 * AddProjectScenes fills in the scene list and layer names, and EnableStreaming lets
 * UpdateStreaming follow the camera until StopStreaming.
 */
#include "SceneService.h"

#include "Assets/PrefabManager.h"
#include "Build/ContentSource.h"
#include "Build/ProjectFile.h"
#include "CameraService.h"
#include "ContentService.h"
#include "Renderer/RenderCamera.h"
#include "Scene/LevelStreaming.h"
#include "Scene/SceneManager.h"
#include "Scene/StreamingVolumes.h"
#include "SceneLoading.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Scripting/ScriptBindingsStreaming.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

SceneService::SceneService(PlayerServices& services)
    : m_Player(services), m_WorldService(services.Get<WorldService>()),
      m_ContentService(services.Get<ContentService>()), m_CameraService(services.Get<CameraService>()),
      m_Scenes(std::make_unique<Orvek::Scene::SceneManager>()),
      m_Streaming(std::make_unique<Orvek::Scene::StreamingManager>())
{
    m_Streaming->SetEnabled(false);
    // Both callbacks capture this, so they are valid only while this service lives; the manager
    // holding them is owned here.
    m_Scenes->onWorldReplacing = [this] { BeforeWorldReplaced(); };
    m_Scenes->onWorldReplaced = [this] { OnWorldReplaced(m_Player); };
}

// Defaulted here because the header only forward-declares the managers, and unique_ptr needs their
// complete types to delete them.
SceneService::~SceneService() = default;

void SceneService::BindStreaming()
{
    m_Streaming->SetWorld(m_WorldService.World());
    m_Streaming->SetContentReader(&m_ContentService.Source());
}

void SceneService::BindSceneManager()
{
    ContentService& content = m_ContentService;
    m_Scenes->SetWorld(m_WorldService.World());
    m_Scenes->SetPack(content.UsingLooseFiles() ? nullptr : content.Reader());
    // Loose scenes are read below the game's folder, and only there.
    if (content.UsingLooseFiles()) {
        m_Scenes->Project().rootPath = content.LooseFilesDirectory();
    }
    // The prefab manager is one instance for the whole process, so it can outlive the content
    // source; ForgetPrefabReader takes this pointer back.
    Orvek::Assets::PrefabManager::Instance().SetContentReader(&content.Source());
}

void SceneService::AddProjectScenes(const Orvek::Build::ProjectFile& project)
{
    for (const Orvek::Scene::SceneEntry& entry : project.scenes) {
        m_Scenes->AddScene(entry);
    }
    auto& layers = m_Scenes->Project().layerNames;
    // Stops at the shorter of the two lists, and a group without a name leaves its layer's name
    // alone. With three groups of which the second is unset, layers 0 and 2 are renamed and layer
    // 1 keeps its name.
    for (std::size_t i = 0; i < project.collisionGroups.size() && i < layers.size(); ++i) {
        if (project.collisionGroups[i]) {
            layers[i] = *project.collisionGroups[i];
        }
    }
}

void SceneService::ForgetPrefabReader() { Orvek::Assets::PrefabManager::Instance().SetContentReader(nullptr); }

void SceneService::EnableStreaming() { m_Streaming->SetEnabled(true); }

void SceneService::UpdateStreaming()
{
    // Without a camera there is no position to stream around, so the streaming manager is not
    // updated in that call.
    if (const Orvek::Renderer::RenderCamera* camera = m_CameraService.Camera()) {
        m_Streaming->Update(camera->GetPosition());
    }
}

void SceneService::StopStreaming()
{
    m_Streaming->SetEnabled(false);
    m_Streaming->ClearChunks();
    m_Streaming->JoinWorkers();
}

void SceneService::BeforeWorldReplaced()
{
    m_Streaming->ClearChunks();
    Orvek::Scripting::ClearDeferredDestroys();
}

void SceneService::RegisterStreamingVolumes()
{
    if (Orvek::ECS::World* world = m_WorldService.World()) {
        Orvek::Scene::RegisterStreamingVolumes(*world, *m_Scenes, *m_Streaming);
    }
}

void SceneService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.scenes = m_Scenes.get();
    services.streaming = m_Streaming.get();
}
