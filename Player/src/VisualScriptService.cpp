#include "VisualScriptService.h"

#include "BehaviorTreeService.h"
#include "NetworkService.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "SceneService.h"
#include "ScriptService.h"
#include "VisualScript/NodeServices.h"
#include "VisualScript/VisualScriptSystem.h"
#include "WorldService.h"

VisualScriptService::VisualScriptService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Physics3DService(services.Get<Physics3DService>()),
      m_Physics2DService(services.Get<Physics2DService>()), m_ScriptService(services.Get<ScriptService>()),
      m_SceneService(services.Get<SceneService>()), m_NetworkService(services.Get<NetworkService>()),
      m_System(std::make_unique<Orvek::ECS::VisualScriptSystem>())
{
}

VisualScriptService::~VisualScriptService() = default;

void VisualScriptService::BindWorld() { m_System->SetWorld(m_WorldService.World()); }

void VisualScriptService::BindExecutorServices()
{
    Orvek::VisualScript::ExecutorServices services;
    services.physics = m_Physics3DService.Backend();
    services.physics2D = m_Physics2DService.Backend();
    services.scriptEngine = m_ScriptService.Engine();
    services.streaming = &m_SceneService.Streaming();
    services.network = &m_NetworkService.Network();
    // Scene loads go through the scripts' scene manager.
    m_System->Executor().BindServices(services);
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
