#include "VisualScriptService.h"

#include "Accessibility/AccessibilitySettings.h"
#include "AccessibilityAidsService.h"
#include "AccessibilityService.h"
#include "AudioService.h"
#include "BehaviorTreeService.h"
#include "GameplayService.h"
#include "HudService.h"
#include "NetworkService.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "PostProcessService.h"
#include "SaveService.h"
#include "SceneService.h"
#include "ScriptService.h"
#include "VisualScript/NodeServices.h"
#include "VisualScript/VisualScriptSystem.h"
#include "WorldService.h"

VisualScriptService::VisualScriptService(PlayerServices& services)
    : m_Services(services), m_System(std::make_unique<Orvek::ECS::VisualScriptSystem>())
{
}

VisualScriptService::~VisualScriptService() = default;

void VisualScriptService::BindWorld() { m_System->SetWorld(m_Services.Get<WorldService>().World()); }

void VisualScriptService::BindExecutorServices()
{
    Orvek::VisualScript::ExecutorServices services;
    services.physics = m_Services.Get<Physics3DService>().Backend();
    services.physics2D = m_Services.Get<Physics2DService>().Backend();
    services.scriptEngine = m_Services.Get<ScriptService>().Engine();
    services.streaming = &m_Services.Get<SceneService>().Streaming();
    services.network = &m_Services.Get<NetworkService>().Network();
    // Scene loads go through the scripts' scene manager.
    m_System->Executor().BindServices(services);
}

void VisualScriptService::BindNodeServices()
{
    Orvek::VisualScript::NodeServices& nodes = Orvek::VisualScript::NodeServices::Get();
    nodes.audio = &m_Services.Get<AudioService>().Audio();
    nodes.audioGraph = m_Services.Get<AudioService>().AudioGraph();
    // The HUD's switch is the gameplay switches' business.
    nodes.hud = &m_Services.Get<HudService>().Widgets();
    nodes.subtitles = &m_Services.Get<AccessibilityAidsService>().Subtitles();
    nodes.announcer = &m_Services.Get<AccessibilityAidsService>().Announcer();
    nodes.saves = &m_Services.Get<SaveService>().System();
    nodes.pools = &m_Services.Get<GameplayService>().Pools();
    PostProcessService& postProcess = m_Services.Get<PostProcessService>();
    if (postProcess.Stage() != nullptr) {
        PlayerServices& services = m_Services;
        nodes.postProcess.sceneSettings = &postProcess.SceneSettings();
        nodes.postProcess.reapply = [&services] { services.Get<PostProcessService>().ApplyAccessibilityOnTop(); };
        // In memory only, as the menus' choices: the settings file keeps what the player chose there.
        nodes.postProcess.setColorblindMode = [&services](uint32_t mode) {
            services.Get<AccessibilityService>().Settings().colorblindMode = mode;
            services.Get<PostProcessService>().ApplyAccessibilityOnTop();
        };
    }
}

void VisualScriptService::Initialize() { m_System->Initialize(); }

void VisualScriptService::Update(float dt) { m_System->Update(dt); }

void VisualScriptService::ClearNodeServices() { Orvek::VisualScript::NodeServices::Get().Clear(); }

void VisualScriptService::Shutdown() { m_System->Shutdown(); }

void StartVisualScriptsAndTrees(PlayerServices& services)
{
    VisualScriptService& scripts = services.Get<VisualScriptService>();
    scripts.BindExecutorServices();
    scripts.Initialize();
    services.Get<BehaviorTreeService>().Initialize();
}

void StopVisualScriptsAndTrees(PlayerServices& services)
{
    services.Get<VisualScriptService>().Shutdown();
    services.Get<BehaviorTreeService>().Shutdown();
}
